#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class MessageBoxes;
class QAction;
class QMenu;
class QSystemTrayIcon;
class Server;
class QWidget;
class ServerList;

// The tool in the system tray: the window's icon, a tooltip with each
// server's state, and a menu that shows the window, starts and stops each
// server as its tab's buttons do and quits with the questions closing asks.
// With "关闭窗口时最小化到托盘" on, closing the window hides it instead, as
// long as there is a tray to bring it back from.
//
// Made with the window; its icon and menu come with create(), after the
// first paint, for the tray's own start-up costs time the window must not wait.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    // `waiting_for_stop`: the window's close waits for a stop under way and
    // comes back once it is done.
    TrayIcon(QWidget& window, std::function<bool()> waiting_for_stop, ServerList& servers, MessageBoxes& boxes);
    ~TrayIcon() override;

    // Whether the system has a tray; asked once. Tests put their own here
    // before anything asks.
    std::function<bool()> system_tray_available;
    bool available();

    // The menu, and the icon where there is a tray.
    void create();
    // Null until create(); the icon also where there is no tray.
    QMenu* menu() const { return menu_.get(); }
    QSystemTrayIcon* icon() const { return icon_; }
    QAction* show_window_action = nullptr;
    QAction* quit_action = nullptr;
    // A server's "启动" / "停止"; null when it has none (not yet created, or gone).
    QAction* start_action(const Server& server) const;
    QAction* stop_action(const Server& server) const;
    // One line per server, "{name} - {state}", under the tool's name;
    // `leaving` (on its way off the list) left out.
    QString tooltip_text(const Server* leaving = nullptr) const;

    // Closing the window now hides it.
    bool closing_hides();
    void show_window();
    // "退出": the window's own close, with its questions, even when closing hides it.
    void quit();
    // The window has closed for good: the tool ends.
    void window_closed();

signals:
    // A balloon the icon showed (the first hiding of the window).
    void message_shown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hide_window();
    void fill_server_actions(const Server* leaving = nullptr);
    void show_tooltip(const Server* leaving = nullptr);

    QWidget& window_;
    std::function<bool()> waiting_for_stop_;
    ServerList& servers_;
    MessageBoxes& boxes_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* icon_ = nullptr;
    // Where the servers' entries go in the menu.
    QAction* servers_end_ = nullptr;
    QList<QMenu*> server_menus_;
    QHash<const Server*, QAction*> start_actions_;
    QHash<const Server*, QAction*> stop_actions_;
    std::optional<bool> available_;
    bool quitting_ = false;
    bool told_once_ = false;
};
