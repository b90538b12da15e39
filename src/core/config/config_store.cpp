#include "core/config/config_store.h"

ConfigStore::ConfigStore(QString config_file, QObject* parent)
    : QObject(parent), config_file_(std::move(config_file)), current_(load_config(config_file_)) {}

QString ConfigStore::value(const QString& key) const {
    return current_.value(key, DEFAULT_CONFIG.value(key));
}

void ConfigStore::set_current(const ToolConfig& config) {
    if (config == current_) return;
    current_ = config;
    emit changed();
}

bool ConfigStore::auto_restart_on_crash() const {
    return value(QStringLiteral("auto_restart_on_crash")) != QStringLiteral("false");
}

namespace {

std::chrono::seconds seconds_or_default(const QString& text, const QString& fallback) {
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (ok && seconds >= 1 && seconds <= 86'400) return std::chrono::seconds(seconds);
    return std::chrono::seconds(fallback.toInt());
}

}  // namespace

std::chrono::seconds ConfigStore::save_wait() const {
    const QString key = QStringLiteral("save_wait_seconds");
    return seconds_or_default(value(key), DEFAULT_CONFIG.value(key));
}

std::chrono::seconds ConfigStore::exit_wait() const {
    const QString key = QStringLiteral("exit_wait_seconds");
    return seconds_or_default(value(key), DEFAULT_CONFIG.value(key));
}

void ConfigStore::save(MessageBoxes& boxes) const { save_config(current_, config_file_, boxes); }
