/*
 * Keeps a tray menu and icon in step with the server list, and turns the window's close into
 * hiding while that is wanted. The constructor only installs an event filter on the window;
 * create() later builds the menu and, where there is a tray, the icon. Changes to the list rebuild
 * the servers' submenus, while changes to a server's state or name refresh the tooltip. Whether a
 * close hides or really closes is decided in the event filter, which quit() gets past by raising
 * quitting_ first.
 */
#include "ui/tray/tray_icon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include "core/config/config_store.h"
#include "core/servers/server.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "core/servers/server_list.h"
#include "ui/server_requests.h"

namespace {

const QString TOOL_NAME = QStringLiteral("Quorvane");

// Without an icon file the tray still needs something to show: a plain "Q".
QIcon drawn_icon() {
    // A pixmap needs the application object, so this is drawn on demand and not kept as a
    // constant.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2d, 0x6c, 0xb5));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(22);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Q"));
    return QIcon(pixmap);
}

}  // namespace

TrayIcon::TrayIcon(QWidget& window, std::function<bool()> waiting_for_stop, ServerList& servers,
                   MessageBoxes& boxes)
    : QObject(&window),
      system_tray_available([] { return QSystemTrayIcon::isSystemTrayAvailable(); }),
      window_(window),
      waiting_for_stop_(std::move(waiting_for_stop)),
      servers_(servers),
      boxes_(boxes) {
    // The filter sees the window's events before the window does, so a close can be stopped before
    // the window's own handling of it starts.
    window_.installEventFilter(this);
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::available() {
    // The answer is kept from the first call on; replacing system_tray_available after that has no
    // effect.
    if (!available_) available_ = system_tray_available();
    return *available_;
}

void TrayIcon::create() {
    // A second call must not connect the list's signals again.
    if (menu_) return;
    menu_ = std::make_unique<QMenu>();
    menu_->setObjectName(QStringLiteral("tray_menu"));
    show_window_action = menu_->addAction(QStringLiteral("显示主窗口"), this, &TrayIcon::show_window);
    menu_->addSeparator();
    // Server submenus are inserted before this second separator, which keeps them between the
    // window entry and the quit entry however often they are rebuilt.
    servers_end_ = menu_->addSeparator();
    quit_action = menu_->addAction(QStringLiteral("退出"), this, &TrayIcon::quit);
    fill_server_actions();
    connect(&servers_, &ServerList::added, this, [this] { fill_server_actions(); });
    connect(&servers_, &ServerList::moved, this, [this] { fill_server_actions(); });
    connect(&servers_, &ServerList::renamed, this, [this] { fill_server_actions(); });
    // The server is still in the list when this signal comes, so it is passed on to be left out.
    connect(&servers_, &ServerList::about_to_remove, this,
            [this](Server* server) { fill_server_actions(server); });

    // The icon itself (and the tray's machinery behind it) only where it can be seen.
    if (!available()) return;
    // Where this is not reached icon_ stays null: closing then never hides the window, and Qt's
    // own quitting with the last window stays in force.
    icon_ = new QSystemTrayIcon(this);
    icon_->setIcon(window_.windowIcon().isNull() ? drawn_icon() : window_.windowIcon());
    // The icon does not take ownership of the menu; menu_ keeps it alive.
    icon_->setContextMenu(menu_.get());
    show_tooltip();
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) show_window();
    });
    // A hidden window is no reason to end: a box closed while it is hidden
    // would otherwise end the tool. The tool ends when the window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    icon_->show();
}

void TrayIcon::window_closed() {
    // Without an icon, quitting on the last closed window was never switched off, so there is
    // nothing to do here.
    if (!icon_) return;
    icon_->hide();
    QCoreApplication::quit();
}

// A server without an entry gives null, the default of QHash::value for a pointer.
QAction* TrayIcon::start_action(const Server& server) const { return start_actions_.value(&server); }

QAction* TrayIcon::stop_action(const Server& server) const { return stop_actions_.value(&server); }

QString TrayIcon::tooltip_text(const Server* leaving) const {
    QStringList lines{TOOL_NAME};
    for (int i = 0; i < servers_.size(); ++i) {
        const Server& server = servers_.at(i);
        // Compared by address, so another server of the same name keeps its line.
        if (&server == leaving) continue;
        lines << server.name() + QStringLiteral(" - ") + server_state_text(server.supervisor().state());
    }
    return lines.join(u'\n');
}

// icon_ is tested first, so before create() the answer is no without asking the system for a tray.
bool TrayIcon::closing_hides() { return icon_ && servers_.close_to_tray() && available(); }

void TrayIcon::show_window() {
    window_.show();
    // Only the minimized flag is cleared: a window that was maximized before comes back maximized.
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    window_.raise();
    window_.activateWindow();
}

void TrayIcon::quit() {
    // Raised before close(), which delivers the close event at once, so that the filter lets it
    // through to the window. If the operator then declines and no stop is awaited, the flag falls
    // back to false and the next ordinary close may hide the window again.
    quitting_ = true;
    const bool closed = window_.close();
    // A close that waits for a stop comes back through the window once the
    // stop is done, and must then close rather than hide.
    quitting_ = !closed && waiting_for_stop_();
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the event from the window, so none of its closing questions are asked.
    // Ignoring the event tells Qt that the close was refused, and the window is hidden instead.
    if (watched == &window_ && event->type() == QEvent::Close && !quitting_ && closing_hides()) {
        event->ignore();
        hide_window();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TrayIcon::hide_window() {
    window_.hide();
    // exchange returns the earlier value: false at the first hiding, which goes on to the message,
    // and true at later ones.
    if (std::exchange(told_once_, true)) return;
    const QString text = QStringLiteral("Quorvane 仍在后台运行");
    if (icon_) icon_->showMessage(TOOL_NAME, text, QSystemTrayIcon::Information, 5000);
    emit message_shown(text);
}

// The servers' entries are made again whenever the list changes: a few
// actions, and the menu is never open long.
void TrayIcon::fill_server_actions(const Server* leaving) {
    // Deleting a submenu also takes its entry out of the tray menu and deletes its actions. Both
    // hashes point to those actions and must be emptied along with it.
    qDeleteAll(server_menus_);
    server_menus_.clear();
    start_actions_.clear();
    stop_actions_.clear();
    for (int i = 0; i < servers_.size(); ++i) {
        Server& server = servers_.at(i);
        if (&server == leaving) continue;
        auto* submenu = new QMenu(server.name(), menu_.get());
        menu_->insertMenu(servers_end_, submenu);
        server_menus_ << submenu;
        // The actions hold a reference to the server. They go with the submenu, which is rebuilt
        // away when the server is about to leave the list.
        QAction* start = submenu->addAction(QStringLiteral("启动"), submenu, [this, &server] {
            request_start(boxes_, server.operations(), server.config_store());
        });
        QAction* stop =
            submenu->addAction(QStringLiteral("停止"), submenu, [&server] { server.operations().stop(); });
        start_actions_.insert(&server, start);
        stop_actions_.insert(&server, stop);
        // The submenu's going ends these connections with it.
        connect(&server.supervisor(), &ServerSupervisor::state_changed, submenu, [this] { show_tooltip(); });
        connect(&server, &Server::name_changed, submenu, [this, submenu, &server] {
            submenu->setTitle(server.name());
            show_tooltip();
        });
    }
    // `leaving` is passed on because the list still holds that server and the tooltip would name
    // it.
    show_tooltip(leaving);
}

void TrayIcon::show_tooltip(const Server* leaving) {
    if (icon_) icon_->setToolTip(tooltip_text(leaving));
}
