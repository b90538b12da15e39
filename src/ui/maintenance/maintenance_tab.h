#pragma once

#include <QWidget>

#include "core/config/tool_config.h"

struct AppContext;
class ConfigStore;
class MaintenanceScheduler;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The maintenance tab: the daily restart times and the reminders the players
// get before them, the update check and when to update by itself. Like the
// server tab's, every edit reaches the configuration store at once, where the
// scheduler reads it; "保存配置" writes the store to disk.
class MaintenanceTab : public QWidget {
    Q_OBJECT
public:
    MaintenanceTab(AppContext& context, ConfigStore& store, MaintenanceScheduler& scheduler, QWidget* page);

    QLineEdit* restart_times_entry = nullptr;
    QLineEdit* reminder_minutes_entry = nullptr;
    QLineEdit* reminder_text_entry = nullptr;
    QPushButton* countdown_button = nullptr;
    QPushButton* cancel_restart_button = nullptr;
    QLabel* schedule_label = nullptr;

    QLabel* version_label = nullptr;
    QPushButton* check_update_button = nullptr;
    QCheckBox* auto_check_check = nullptr;
    QLineEdit* check_interval_entry = nullptr;
    QCheckBox* update_on_restart_check = nullptr;
    QCheckBox* update_when_found_check = nullptr;

    QPushButton* save_button = nullptr;

private:
    void load_from_store();
    ToolConfig fields() const;
    void update_store();
    void show_scheduler();

    AppContext& context_;
    ConfigStore& store_;
    MaintenanceScheduler& scheduler_;
};
