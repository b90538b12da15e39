#pragma once

#include <QObject>

#include <chrono>

#include "core/config/tool_config.h"

class MessageBoxes;

// The tool configuration as the operator has it now: loaded from config.json
// at start-up, then kept up to date by the server tab's fields, saved or not.
// The supervisor reads its starts from here.
class ConfigStore : public QObject {
    Q_OBJECT
public:
    explicit ConfigStore(QString config_file, QObject* parent = nullptr);

    // The value of `key`, or its default when the configuration lacks it.
    QString value(const QString& key) const;
    const ToolConfig& current() const { return current_; }
    void set_current(const ToolConfig& config);

    bool auto_restart_on_crash() const;
    // How long a stop waits for the server to confirm its save, and then to
    // end by itself; a value that is not a whole number of seconds in
    // 1..86400 gives the default.
    std::chrono::seconds save_wait() const;
    std::chrono::seconds exit_wait() const;

    // Writes the current configuration to config.json and reports the outcome in a box.
    void save(MessageBoxes& boxes) const;

signals:
    void changed();

private:
    QString config_file_;
    ToolConfig current_;
};
