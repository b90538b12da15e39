/*
 * Keeps the configuration texts in memory, with the settings parsed from them, between one read of
 * the file at construction and the saves that follow. Edits pass through set_texts, which rebuilds
 * the settings before it emits changed(), so a slot sees both in step. The passwords that could
 * not be unsealed stay listed until a save succeeds.
 */
#include "core/config/config_store.h"

#include <QFile>

#include "core/app/atomic_file.h"
#include "core/app/log.h"

namespace {

Notice save_refused(const QString& reason) {
    return {Notice::Kind::Error, QStringLiteral("错误"), QStringLiteral("保存配置失败：") + reason};
}

}  // namespace

ConfigStore::ConfigStore(QString config_file, QObject* parent) : QObject(parent), config_file_(std::move(config_file)) {
    LoadedConfig loaded = read_config_file(config_file_);
    texts_ = std::move(loaded.texts);
    settings_ = ServerSettings(texts_);
    unusable_reason_ = std::move(loaded.unusable_reason);
    unsealable_keys_ = std::move(loaded.unsealable_keys);
    backup_before_save_ = !unusable_reason_.isEmpty();
}

QStringList ConfigStore::load_problems() const {
    QStringList lines;
    if (!unusable_reason_.isEmpty())
        lines << QStringLiteral("无法读取配置文件，已使用默认配置：") + unusable_reason_;
    for (const ConfigKey key : unsealable_keys_)
        lines << config_label(key) +
                     QStringLiteral("无法解密（可能来自其他 Windows 账户或电脑），请重新输入并保存配置");
    return lines;
}

QStringList ConfigStore::unsealed_passwords_left_empty() const {
    QStringList labels;
    for (const ConfigKey key : unsealable_keys_) {
        // Without its webhook the server runs as it should; only its news stay home.
        if (key == ConfigKey::NotifyWebhookUrl) continue;
        // A password typed again since the read drops out here, though its key stays listed until
        // the save.
        if (texts_[key].isEmpty()) labels << config_label(key);
    }
    return labels;
}

void ConfigStore::set_text(ConfigKey key, const QString& text) {
    ConfigTexts texts = texts_;
    texts.set(key, text);
    set_texts(texts);
}

void ConfigStore::set_texts(const ConfigTexts& texts) {
    // Equal texts emit nothing, so a slot that writes the same texts back does not set off another
    // round.
    if (texts == texts_) return;
    texts_ = texts;
    settings_ = ServerSettings(texts_);
    emit changed();
}

Notice ConfigStore::save(const Log& log) {
    // Checked before the backup, so refused texts leave both config.json and its .bak untouched.
    if (const auto problem = config_save_problem(texts_)) return save_refused(*problem);
    if (backup_before_save_) {
        // The operator's file, which could not be read, is not lost to the defaults.
        QFile old(config_file_);
        if (old.exists()) {
            std::optional<QString> error;
            if (!old.open(QIODevice::ReadOnly)) {
                error = old.errorString();
            } else {
                const QByteArray bytes = old.readAll();
                // readAll() reports no failure itself and may return only part of the file;
                // error() is asked first, so that a partial copy never becomes the .bak.
                error = old.error() != QFileDevice::NoError
                            ? std::optional<QString>(old.errorString())
                            : write_file_atomically(config_file_ + QStringLiteral(".bak"), bytes);
            }
            if (error) return save_refused(QStringLiteral("无法备份原配置文件：%1").arg(*error));
            log(QStringLiteral("原配置文件已备份为 config.json.bak"));
        }
    }
    Notice outcome = save_config(texts_, config_file_);
    if (outcome.kind != Notice::Kind::Error) {
        // Cleared only on success: a failed save backs up again at the next try, and later saves
        // do not overwrite the .bak with the new configuration.
        backup_before_save_ = false;
        // The file no longer holds what could not be unsealed.
        unsealable_keys_.clear();
    }
    return outcome;
}
