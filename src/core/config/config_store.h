#pragma once

#include <QObject>

#include <chrono>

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

    // The value of `key`, or its default when the configuration lacks it.
    QString value(ConfigKey key) const;
    QString value(const QString& key) const;
    const ToolConfig& current() const { return current_; }
    void set_current(const ToolConfig& config);

    bool auto_restart_on_crash() const;
    // A check box's member, read as its type in CONFIG_TABLE says.
    bool flag(ConfigKey key) const;
    // A check box's key: on only when it holds "true".
    bool flag(const QString& key) const;
    // How long a stop waits for the server to confirm its save, and then to
    // end by itself; a value that is not a whole number of seconds in
    // 1..86400 gives the default.
    std::chrono::seconds save_wait() const;
    std::chrono::seconds exit_wait() const;
    // How long a start may load before the log says that it takes too long;
    // a value that does not parse gives the default.
    std::chrono::minutes ready_wait() const;

    // Writes the current configuration to config.json; the outcome is for
    // the operator's box. Settings that do not parse (a restart time "25:00")
    // are refused with an error that names them, and nothing is written. A
    // file that could not be used when it was read is first kept as
    // config.json.bak, which the log tells.
    Notice save(const Log& log);

signals:
    void changed();

private:
    QString config_file_;
    ToolConfig current_;
    QString unusable_reason_;
    // Until a save has replaced the file that held them.
    QStringList unsealable_keys_;
    bool backup_before_save_ = false;
};
