#pragma once

#include <QHash>
#include <QLabel>
#include <QUrl>
#include <QWidget>
#include <functional>

#include "core/app/app_context.h"

class MessageBoxes;
class QSplitter;
class QStackedWidget;
class Server;
class ServerList;
class ServerListPanel;
class ServerView;
class TrayIcon;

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

// The one top-level window: the server list on the left, in a splitter, and
// beside it the selected server's view (its tabs over its own log); the
// credit row below. The selected server's view is built before the first
// paint, the others' soon after it; a view's other tabs when it is first on
// screen. It makes no server; `servers` outlives it.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(AppContext& context, MessageBoxes& boxes, ServerList& servers, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The selected server and its view.
    Server& selected_server() const;
    ServerView* view() const;
    // A server's view; null until it is built.
    ServerView* view_of(const Server& server) const;
    void select(const Server& server);

    QSplitter* splitter = nullptr;
    ServerListPanel* server_list = nullptr;
    QStackedWidget* views = nullptr;
    QWidget* credit_row = nullptr;
    CreditLink* credit_link = nullptr;
    // Its icon comes after the first paint.
    TrayIcon* tray = nullptr;

    // A close was asked for during a stop and happens once it is done.
    bool waiting_for_stop() const { return close_when_stopped_; }

signals:
    // The window has agreed to close: the tool ends.
    void closed();

protected:
    // Closing never stops a server; while a stop is under way the window
    // stays until it is done, so the stop is never cut short.
    void closeEvent(QCloseEvent* event) override;
    // The list's remembered width, once the splitter has its own.
    void showEvent(QShowEvent* event) override;

private:
    ServerView* make_view(Server& server);
    void show_server(Server* server);
    // Makes the view of the first server without one; whether there was one.
    bool build_next_view();
    void close_once_stopped();

    AppContext& context_;
    MessageBoxes& boxes_;
    ServerList& servers_;
    QHash<const Server*, ServerView*> views_;
    bool painted_ = false;
    bool list_width_set_ = false;
    bool list_width_moved_ = false;
    bool close_when_stopped_ = false;
};
