#pragma once

#include <QLabel>
#include <QTabWidget>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "core/app/app_context.h"

class LogPanel;
class MessageBoxes;
class MaintenanceTab;
class Server;
class SettingsPage;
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

// The one top-level window: the tabs over a server, the credit row and the
// log panel, which takes the tool's log from its construction until it goes.
// It makes no part of the server; `server` outlives it.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(AppContext& context, MessageBoxes& boxes, Server& server, QWidget* parent = nullptr);
    ~MainWindow() override;

    QTabWidget* tabs = nullptr;
    QWidget* server_page = nullptr;
    SettingsPage* game_page = nullptr;
    SettingsPage* usersettings_page = nullptr;
    QWidget* maintenance_page = nullptr;
    ServerTab* server_tab = nullptr;
    // Built right after the window's first paint; null until then.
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

    AppContext& context_;
    MessageBoxes& boxes_;
    Server& server_;
    bool close_when_stopped_ = false;
};
