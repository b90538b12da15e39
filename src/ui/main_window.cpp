#include "ui/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QListWidget>
#include <QMouseEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/app/version.h"
#include "core/config/config_store.h"
#include "core/server/cluster.h"
#include "core/servers/server.h"
#include "core/server/server_supervisor.h"
#include "core/servers/server_list.h"
#include "ui/after_first_paint.h"
#include "ui/log_panel.h"
#include "ui/maintenance/maintenance_tab.h"
#include "ui/server_requests.h"
#include "ui/server/server_tab.h"
#include "ui/server/server_view.h"
#include "ui/servers/server_list_panel.h"
#include "ui/settings/settings_wheel_relay.h"
#include "ui/tray/close_to_tray_check.h"
#include "ui/tray/tray_icon.h"
#include "ui/work_in_turns.h"

const QUrl CREDIT_URL(QStringLiteral("https://github.com/Tessaranth"));

namespace {

// The list's width until the operator sets one.
constexpr int DEFAULT_LIST_WIDTH = 170;

}  // namespace

CreditLink::CreditLink(QWidget* parent)
    : QLabel(QStringLiteral("Made by Tessaranth"), parent),
      open_url([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("credit_link"));
    QFont f = font();
    f.setPointSize(10);
    setFont(f);
    // The palette's colour of links, not a style sheet's: a style sheet would
    // bring the style sheet machinery into start-up.
    setForegroundRole(QPalette::Link);
    setCursor(Qt::PointingHandCursor);
}

void CreditLink::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && open_url) open_url(CREDIT_URL);
    QLabel::mousePressEvent(event);
}

MainWindow::MainWindow(AppContext& context, MessageBoxes& boxes, ServerList& servers, QWidget* parent)
    : QWidget(parent), context_(context), boxes_(boxes), servers_(servers) {
    setObjectName(QStringLiteral("root"));
    setWindowTitle(QStringLiteral("Quorvane v" QUORVANE_VERSION));
    // The server tab as wide as it was alone, beside the list.
    resize(900 + DEFAULT_LIST_WIDTH + 10, 700);
    // A file that is not a readable icon is passed over: the window needs none.
    // Without a file there is nothing to ask the image plugins, which would
    // otherwise all be loaded to find that out.
    if (QFileInfo(context_.paths.ico_path).isFile() && QImageReader(context_.paths.ico_path).canRead())
        setWindowIcon(QIcon(context_.paths.ico_path));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(0);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    views = new QStackedWidget(splitter);
    views->setObjectName(QStringLiteral("server_views"));
    // The selected server's view comes first in the keyboard's order, so the
    // window opens with the focus in its tabs, as it did before there was a list.
    Server* first = servers_.find_folder(servers_.selected_folder());
    if (!first) first = &servers_.at(0);
    show_server(first);
    server_list = new ServerListPanel(servers_, boxes_, splitter);
    splitter->insertWidget(0, server_list);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setCollapsible(1, false);
    connect(splitter, &QSplitter::splitterMoved, this, [this] { list_width_moved_ = true; });
    layout->addWidget(splitter, 1);

    credit_row = new QWidget(this);
    credit_row->setObjectName(QStringLiteral("credit_row"));
    auto* title_layout = new QHBoxLayout(credit_row);
    title_layout->setContentsMargins(0, 0, 0, 0);
    title_layout->addStretch(1);
    credit_link = new CreditLink(credit_row);
    title_layout->addWidget(credit_link);
    layout->addSpacing(5);
    layout->addWidget(credit_row, 0);

    server_list->select(*first);
    connect(server_list, &ServerListPanel::selected_changed, this, &MainWindow::show_server);

    // Turns of the wheel around the views (the window's frame, the credit
    // row) scroll the shown server's shown settings page, as turns around its tabs do.
    auto* wheel = new SettingsWheelRelay(this, [this] { return view() ? view()->tabs : nullptr; });
    wheel->take_turns_over(this);

    connect(&servers_, &ServerList::about_to_remove, this, [this](Server* server) {
        if (ServerView* view = views_.take(server)) {
            servers_.show_log(*server, {});
            delete view;
        }
    });
    tray = new TrayIcon(*this, [this] { return waiting_for_stop(); }, servers_, boxes_);
    connect(this, &MainWindow::closed, tray, &TrayIcon::window_closed);
    // Only the selected server's tab is on screen at start-up: the other
    // servers' views, and the selected one's other tabs, wait until the window is.
    after_first_paint(this, [this] {
        painted_ = true;
        view()->build_remaining_in_turns();
        WorkInTurns::ui().add(this, [this] { return build_next_view(); });
        WorkInTurns::ui().add(tray, [this] {
            tray->create();
            return false;
        });
    });
}

MainWindow::~MainWindow() {
    // The panels go with the window; later log lines must not reach them.
    for (auto it = views_.cbegin(); it != views_.cend(); ++it) servers_.show_log(*it.key(), {});
}

Server& MainWindow::selected_server() const { return view()->server(); }

ServerView* MainWindow::view() const { return static_cast<ServerView*>(views->currentWidget()); }

ServerView* MainWindow::view_of(const Server& server) const { return views_.value(&server); }

void MainWindow::select(const Server& server) { server_list->select(server); }

ServerView* MainWindow::make_view(Server& server) {
    auto* view = new ServerView(server, boxes_);
    views->addWidget(view);
    views_.insert(&server, view);
    servers_.show_log(server, [panel = view->log_panel](const QString& line) { panel->append_line(line); });
    // "加入集群" offers the other servers of the list, as they are at the time.
    view->server_tab->set_cluster_choices([this, &server] {
        std::vector<ClusterChoice> choices;
        for (int i = 0; i < servers_.size(); ++i) {
            const Server& other = servers_.at(i);
            if (&other == &server) continue;
            const ServerSettings& settings = other.config_store().settings();
            choices.push_back({other.name(), settings.cluster_id, settings.cluster_dir});
        }
        return choices;
    });
    connect(view, &ServerView::remaining_ready, this, [this, view] {
        view->maintenance_tab->add_tool_setting(new_close_to_tray_check(servers_, tray->available()));
    });
    // A close asked for during a stop happens once every stop is done.
    connect(&server.supervisor(), &ServerSupervisor::state_changed, this, &MainWindow::close_once_stopped);
    return view;
}

void MainWindow::show_server(Server* server) {
    if (!server) return;
    ServerView* view = views_.value(server);
    if (!view) view = make_view(*server);
    views->setCurrentWidget(view);
    if (painted_) view->build_remaining();
}

// One view at a time, so the window answers meanwhile.
bool MainWindow::build_next_view() {
    for (int i = 0; i < servers_.size(); ++i) {
        Server& server = servers_.at(i);
        if (views_.contains(&server)) continue;
        make_view(server);
        return true;
    }
    return false;
}

void MainWindow::close_once_stopped() {
    if (!close_when_stopped_) return;
    for (int i = 0; i < servers_.size(); ++i) {
        const ServerState state = servers_.at(i).supervisor().state();
        if (state == ServerState::Saving || state == ServerState::Stopping) return;
    }
    close_when_stopped_ = false;
    close();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (std::exchange(list_width_set_, true)) return;
    // The keyboard starts in the selected server's tabs (Ctrl+Tab turns
    // them), as it did before there was a list.
    view()->tabs->tabBar()->setFocus(Qt::OtherFocusReason);
    // Before the first paint, which then shows the list at its width, and
    // once the window's layout has given the splitter its own width.
    layout()->activate();
    const int list_width = servers_.list_width() > 0 ? servers_.list_width() : DEFAULT_LIST_WIDTH;
    splitter->setSizes({list_width, std::max(0, splitter->width() - list_width - splitter->handleWidth())});
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (close_when_stopped_) {
        event->ignore();
        return;
    }
    CloseAnswer answer;
    if (servers_.size() == 1) {
        answer = ask_before_close(boxes_, servers_.at(0).supervisor());
    } else {
        std::vector<ServerSupervisor*> supervisors;
        for (int i = 0; i < servers_.size(); ++i) supervisors.push_back(&servers_.at(i).supervisor());
        answer = ask_before_close(boxes_, supervisors);
    }
    switch (answer) {
        case CloseAnswer::Close:
            servers_.remember_view(list_width_moved_ ? splitter->sizes().value(0) : servers_.list_width(),
                                   &selected_server());
            event->accept();
            emit closed();
            return;
        case CloseAnswer::Stay:
            event->ignore();
            return;
        case CloseAnswer::CloseWhenStopped:
            event->ignore();
            close_when_stopped_ = true;
            return;
    }
}
