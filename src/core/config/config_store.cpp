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

void ConfigStore::save(MessageBoxes& boxes) const { save_config(current_, config_file_, boxes); }
