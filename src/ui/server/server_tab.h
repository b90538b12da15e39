#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "core/server/cluster.h"

struct AppContext;
class MessageBoxes;
class ConfigStore;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The server tab: the fields of the server's configuration, the buttons of
// the server's player lists and the whitelist's switch, the start switches,
// the certificate buttons, the cluster's buttons, the row of action buttons,
// the remote console's line, the status line and the two readout lines.
// Every edit reaches the configuration store at once, so a start uses the
// fields as they stand; "保存配置" writes the store to disk. The other
// buttons ask for their actions through the signals below, which whoever
// builds the tab connects to the objects that own them. Its widgets carry
// the object names that earlier versions gave them ("port_entry", ...):
// scripts that drive the window, and the tests, find them by those.
class ServerTab : public QWidget {
    Q_OBJECT
public:
    ServerTab(AppContext& context, MessageBoxes& boxes, ConfigStore& store, QWidget* parent = nullptr);

    // The other servers whose cluster "加入集群" may take; those without a
    // cluster ID are not offered. Set by whoever builds the window; unset,
    // there are none.
    void set_cluster_choices(std::function<std::vector<ClusterChoice>()> provider);

    // Empty here; the status line and the readouts fill them.
    QLabel* status_line() const { return status_line_; }
    QLabel* steamcmd_size_line() const { return steamcmd_size_line_; }
    QLabel* system_usage_line() const { return system_usage_line_; }

public slots:
    // Shows how far long work has come (see Step::progress); an empty text hides the bar.
    void show_progress(const QString& text, int percent);
    // "保存配置": writes the store to config.json and shows the outcome.
    void save_config();

signals:
    void start_requested();
    void stop_requested();
    void restart_requested();
    void update_requested();
    // A command typed on the remote console's line, trimmed and not empty;
    // the line is cleared for the next one.
    void console_command_entered(const QString& command);
    void save_world_requested();
    void broadcast_requested();
    void install_certs_requested();
    void cert_help_requested();
    // Shown only where the system can ask for an administrator's rights (Windows).
    void firewall_rule_requested();
    void admins_requested();
    void whitelist_requested();

private:
    void create_cluster();
    void join_cluster();
    void send_console_command();

    AppContext& context_;
    MessageBoxes& boxes_;
    ConfigStore& store_;
    std::function<std::vector<ClusterChoice>()> cluster_choices_;

    QLineEdit* admin_password_edit_ = nullptr;
    QLineEdit* cluster_id_edit_ = nullptr;
    QLineEdit* cluster_dir_edit_ = nullptr;
    QLineEdit* console_command_edit_ = nullptr;
    QLabel* status_line_ = nullptr;
    QLabel* steamcmd_size_line_ = nullptr;
    QLabel* system_usage_line_ = nullptr;
    // steamcmd's and its download's progress; hidden while nothing runs.
    QProgressBar* work_progress_bar_ = nullptr;
};
