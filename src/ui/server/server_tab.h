#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "core/config/tool_config.h"
#include "core/server/cluster.h"

struct AppContext;
class MessageBoxes;
class ConfigStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// Shown in grey in an empty mods edit; never stored.
extern const QString mods_placeholder;

// The server tab: the fields of the tool configuration, the buttons of the
// server's player lists and the whitelist's switch, the start switches, the certificate buttons,
// the cluster's buttons, the row of action buttons, the remote console's
// line, the status line and the two readout lines. It fills the page it is
// given. Every edit reaches the configuration store at once, so a start uses
// the fields as they stand; "保存配置" writes the store to disk. The other
// buttons are connected to the objects that own their actions.
class ServerTab : public QWidget {
    Q_OBJECT
public:
    ServerTab(AppContext& context, MessageBoxes& boxes, ConfigStore& store, QWidget* page);

    // Fills the fields once at start-up; a key missing from `config` gets its
    // default, a present one is shown as it is, even when empty.
    void load_values(const ToolConfig& config);

    // The values of the tab's fields as they hold them now, saved or not.
    ToolConfig values() const;

    void save_config_wrapper();

    // The other servers whose cluster "加入集群" may take; those without a
    // cluster ID are not offered. Set by whoever builds the window; unset,
    // there are none.
    void set_cluster_choices(std::function<std::vector<ClusterChoice>()> provider);

    QComboBox* map_combobox = nullptr;
    QLineEdit* session_edit = nullptr;
    QLineEdit* port_edit = nullptr;
    QLineEdit* query_port_edit = nullptr;
    QLineEdit* rcon_port_edit = nullptr;
    QLineEdit* server_password_edit = nullptr;
    QLineEdit* admin_password_edit = nullptr;
    QLineEdit* max_players_edit = nullptr;
    QLineEdit* mods_edit = nullptr;
    QLineEdit* cluster_id_edit = nullptr;
    QLineEdit* cluster_dir_edit = nullptr;
    QCheckBox* auto_restart_check = nullptr;
    // Only the players of the whitelist may join (exclusive_join).
    QCheckBox* exclusive_join_check = nullptr;
    // Started when the tool starts (auto_start_server).
    QCheckBox* auto_start_check = nullptr;

    // The server's remote console: a command line and quick commands.
    QLineEdit* rcon_command_edit = nullptr;
    QPushButton* rcon_send_button = nullptr;
    QPushButton* save_world_button = nullptr;
    QPushButton* broadcast_button = nullptr;

    QPushButton* install_certs_button = nullptr;
    QPushButton* cert_help_button = nullptr;
    // Adds the firewall rule for the game port; shown only where the system
    // can ask for an administrator's rights (Windows).
    QPushButton* firewall_button = nullptr;
    // The server's lists of players by ID, each in an editor of its own.
    QPushButton* admins_button = nullptr;
    QPushButton* whitelist_button = nullptr;
    QPushButton* create_cluster_button = nullptr;
    QPushButton* join_cluster_button = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* update_button = nullptr;
    QPushButton* start_button = nullptr;
    QPushButton* stop_button = nullptr;
    QPushButton* restart_button = nullptr;

    // Empty here; the status line and the readouts fill them.
    QLabel* server_status_label = nullptr;
    QLabel* steamcmd_size_label = nullptr;
    QLabel* system_info_label = nullptr;
    // steamcmd's and its download's progress; hidden while nothing runs.
    QProgressBar* work_progress_bar = nullptr;

    // Shows how far long work has come (see Step::progress); an empty text hides the bar.
    void show_progress(const QString& text, int percent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void on_mods_focus_in();
    void on_mods_focus_out();
    void show_mods(const QString& mods);
    void update_store();
    void create_cluster();
    void join_cluster();

    AppContext& context_;
    MessageBoxes& boxes_;
    ConfigStore& store_;
    std::function<std::vector<ClusterChoice>()> cluster_choices_;
};
