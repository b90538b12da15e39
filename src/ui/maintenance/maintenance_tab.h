#pragma once

#include <QWidget>

#include <functional>

struct AppContext;
class MessageBoxes;
class ConfigStore;
class MaintenanceScheduler;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QVBoxLayout;
class ServerOperations;

// The maintenance tab: the daily restart times and the reminders the players
// get before them, the update check and when to update by itself, and the
// world backups. Like the server tab's, every edit reaches the configuration
// store at once, where the scheduler and the supervisor read it; "保存配置"
// writes the store to disk.
class MaintenanceTab : public QWidget {
    Q_OBJECT
public:
    MaintenanceTab(AppContext& context, MessageBoxes& boxes, ConfigStore& store,
                   MaintenanceScheduler& scheduler, ServerOperations& operations, QWidget* parent = nullptr);

    QLineEdit* restart_times_edit = nullptr;
    QLineEdit* reminder_minutes_edit = nullptr;
    QLineEdit* reminder_text_edit = nullptr;
    QPushButton* countdown_button = nullptr;
    QPushButton* cancel_restart_button = nullptr;
    QLabel* schedule_label = nullptr;

    QLabel* version_label = nullptr;
    QPushButton* check_update_button = nullptr;
    QCheckBox* auto_check_check = nullptr;
    QLineEdit* check_interval_edit = nullptr;
    QCheckBox* update_on_restart_check = nullptr;
    QCheckBox* update_when_found_check = nullptr;

    QLineEdit* keep_backups_edit = nullptr;
    QLineEdit* backup_interval_edit = nullptr;
    QCheckBox* backup_before_update_check = nullptr;
    QCheckBox* backup_before_restart_check = nullptr;
    QPushButton* backup_now_button = nullptr;
    QPushButton* restore_button = nullptr;
    QPushButton* open_backups_button = nullptr;
    // The backups, newest first: 时间, 类型, 大小; each item holds its file's path.
    QTreeWidget* backup_list = nullptr;
    QProgressBar* progress_bar = nullptr;

    QPushButton* save_button = nullptr;

    // Opens a folder in the system's file manager; tests put their own here.
    std::function<void(const QString& folder)> open_folder;

    // Reads the backups folder again.
    void show_backups();
    // A group of settings kept apart from this file, below the restart and
    // update groups: the server's "通知".
    void add_group(QWidget* group);
    // A setting of the whole tool, below the backups: the window puts them
    // here, as this tab knows only its server.
    void add_tool_setting(QWidget* setting);

private:
    void show_scheduler();
    QWidget* make_restart_group();
    QWidget* make_update_group();
    QWidget* make_backup_group();
    void restore_selected();

    AppContext& context_;
    MessageBoxes& boxes_;
    ConfigStore& store_;
    MaintenanceScheduler& scheduler_;
    ServerOperations& operations_;
    QVBoxLayout* left_column_ = nullptr;
    QVBoxLayout* right_column_ = nullptr;
};
