#pragma once

#include <QObject>

#include "core/config/server_settings.h"
#include "core/config/tool_config.h"

class Log;

// The tool configuration as the operator has it now: loaded from config.json
// at start-up, then kept up to date by the server tab's fields, saved or not.
// The supervisor reads its starts from here.
class ConfigStore : public QObject {
    Q_OBJECT
public:
    explicit ConfigStore(QString config_file, QObject* parent = nullptr);

    // What went wrong when config.json was read at the start, as log lines
    // ("无法读取配置文件，已使用默认配置：…", "服务器密码无法解密…"); none when nothing did.
    QStringList load_problems() const;

    // The passwords that could not be unsealed and are still empty: a start
    // with them would run the server without the password the operator set.
    QStringList unsealed_passwords_left_empty() const;

    // The server's settings as the operator has them now, saved or not.
    const ServerSettings& settings() const { return settings_; }

    // The texts that config.json will hold, which the tabs' fields show and edit.
    const ConfigTexts& texts() const { return texts_; }
    const QString& text(ConfigKey key) const { return texts_[key]; }
    void set_text(ConfigKey key, const QString& text);
    void set_texts(const ConfigTexts& texts);

    // Writes the current configuration to config.json; the outcome is for
    // the operator's box. Settings that do not parse (a restart time "25:00")
    // are refused with an error that names them, and nothing is written. A
    // file that could not be used when it was read is first kept as
    // config.json.bak, which the log tells.
    Notice save(const Log& log);

signals:
    // The texts, and so the settings, have changed.
    void changed();

private:
    QString config_file_;
    ConfigTexts texts_;
    // Read from texts_ whenever they change.
    ServerSettings settings_;
    QString unusable_reason_;
    // Until a save has replaced the file that held them.
    QList<ConfigKey> unsealable_keys_;
    bool backup_before_save_ = false;
};
