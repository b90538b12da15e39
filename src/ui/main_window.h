#pragma once

#include <QLabel>
#include <QTabWidget>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "core/app/app_context.h"
#include "core/ini/ini_file.h"

class ConfigStore;
class LogPanel;
class MaintenanceScheduler;
class MaintenanceTab;
class SettingsPage;
class ServerSupervisor;
class ServerOperations;
class ServerConsole;
class ServerTab;

// The address the credit link opens.
extern const QUrl CREDIT_URL;

// The label of the credit row: a left click opens CREDIT_URL.
class CreditLink : public QLabel {
    Q_OBJECT
public:
    explicit CreditLink(QWidget* parent = nullptr);
    std::function<void(const QUrl&)> open_url;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The one top-level window. Its constructor is the tool's start-up after the
// path table: every widget is built here, in the order the tool depends on.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(AppContext& context, QWidget* parent = nullptr);
    ~MainWindow() override;

    QTabWidget* tabs = nullptr;
    QWidget* server_page = nullptr;
    SettingsPage* game_page = nullptr;
    SettingsPage* usersettings_page = nullptr;
    QWidget* maintenance_page = nullptr;
    ConfigStore* config_store = nullptr;
    ServerTab* server_tab = nullptr;
    ServerSupervisor* supervisor = nullptr;
    ServerOperations* operations = nullptr;
    ServerConsole* console = nullptr;
    MaintenanceScheduler* scheduler = nullptr;
    MaintenanceTab* maintenance_tab = nullptr;
    QWidget* credit_row = nullptr;
    CreditLink* credit_link = nullptr;
    QWidget* log_area = nullptr;
    LogPanel* log_panel = nullptr;

protected:
    // Closing never stops the server; while a stop is under way the window
    // stays until it is done, so the stop is never cut short.
    void closeEvent(QCloseEvent* event) override;

private:
    void create_log_panel();
    // Logs which catalogue keys the server copy of `file` sets differently
    // from the working copy, whose values are `working_values`; nothing when
    // none does or there is no readable server copy.
    void log_server_copy_differences(IniFileKind file, const IniValueMap& working_values);

    AppContext& context_;
    bool close_when_stopped_ = false;
};
