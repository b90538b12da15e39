#include "ui/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QMouseEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include "core/app/version.h"
#include "core/ini/ini_file.h"
#include "core/server/server.h"
#include "core/server/server_supervisor.h"
#include "ui/after_first_paint.h"
#include "ui/log_panel.h"
#include "ui/maintenance/maintenance_tab.h"
#include "ui/server/server_page.h"
#include "ui/server/server_requests.h"
#include "ui/server/server_tab.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/settings_page_kinds.h"
#include "ui/settings/settings_wheel_relay.h"

const QUrl CREDIT_URL(QStringLiteral("https://github.com/Tessaranth"));

CreditLink::CreditLink(QWidget* parent)
    : QLabel(QStringLiteral("Made by Tessaranth"), parent),
      open_url([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("credit_link"));
    QFont f = font();
    f.setPointSize(10);
    setFont(f);
    // The colour through the palette, as a style sheet's "color: blue" would
    // set it: a style sheet would bring the style sheet machinery into start-up.
    QPalette blue = palette();
    blue.setColor(QPalette::WindowText, QColor(QStringLiteral("blue")));
    setPalette(blue);
    setCursor(Qt::PointingHandCursor);
}

void CreditLink::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && open_url) open_url(CREDIT_URL);
    QLabel::mousePressEvent(event);
}

MainWindow::MainWindow(AppContext& context, MessageBoxes& boxes, Server& server, QWidget* parent)
    : QWidget(parent), context_(context), boxes_(boxes), server_(server) {
    setObjectName(QStringLiteral("root"));
    setWindowTitle(QStringLiteral("Quorvane v" QUORVANE_VERSION));
    resize(900, 700);
    // A file that is not a readable icon is passed over: the window needs none.
    // Without a file there is nothing to ask the image plugins, which would
    // otherwise all be loaded to find that out.
    if (QFileInfo(context_.paths.ico_path).isFile() && QImageReader(context_.paths.ico_path).canRead())
        setWindowIcon(QIcon(context_.paths.ico_path));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(0);

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    layout->addWidget(tabs, 1);

    credit_row = new QWidget(this);
    credit_row->setObjectName(QStringLiteral("credit_row"));
    auto* title_layout = new QHBoxLayout(credit_row);
    title_layout->setContentsMargins(0, 0, 0, 0);
    title_layout->addStretch(1);
    credit_link = new CreditLink(credit_row);
    title_layout->addWidget(credit_link);
    layout->addSpacing(10);  // 5 px below the tabs, 5 px above the credit row
    layout->addWidget(credit_row, 0);

    AppContext& server_context = server_.context();
    server_page = new QWidget;
    server_page->setObjectName(QStringLiteral("server_page"));
    game_page = new SettingsPage(server_context, boxes_, game_settings_page_kind(server_.paths()));
    usersettings_page = new SettingsPage(server_context, boxes_, user_settings_page_kind(server_.paths()));
    maintenance_page = new QWidget;
    maintenance_page->setObjectName(QStringLiteral("maintenance_page"));

    tabs->addTab(server_page, QStringLiteral("服务器配置"));
    tabs->addTab(game_page, QStringLiteral("游戏配置"));
    tabs->addTab(usersettings_page, QStringLiteral("用户设置"));
    tabs->addTab(maintenance_page, QStringLiteral("维护"));
    tabs->setCurrentWidget(server_page);

    server_tab = build_server_tab(server_, boxes_, server_page);
    // A close asked for during a stop happens once the stop is done.
    connect(&server_.supervisor(), &ServerSupervisor::state_changed, this, [this](ServerState state) {
        if (!close_when_stopped_ || state == ServerState::Saving || state == ServerState::Stopping) return;
        close_when_stopped_ = false;
        close();
    });

    create_log_panel();
    layout->addSpacing(5);
    layout->addWidget(log_area, 0);

    // Only the server tab is on screen at start-up: the other tabs' contents
    // (and the reading of the INI files behind them) wait until the window is.
    after_first_paint(this, [this] {
        maintenance_tab = new MaintenanceTab(server_.context(), boxes_, server_.config_store(), server_.scheduler(),
                                             server_.operations(), maintenance_page);
        game_page->build_sections(parse_game_ini(server_.paths()));
        usersettings_page->build_sections(parse_game_user_settings(server_.paths()));
        // Built now, the tabs' contents joined the keyboard's Tab order after
        // the log; the log goes back to the end, below them as on screen.
        QWidget* last = previousInFocusChain();
        while (last != this && !(last->focusPolicy() & Qt::TabFocus)) last = last->previousInFocusChain();
        if (last != this && last != log_panel) QWidget::setTabOrder(last, log_panel);
    });
    game_page->set_settings_reapply(&server_.settings_reapply());
    usersettings_page->set_settings_reapply(&server_.settings_reapply());
    auto* wheel = new SettingsWheelRelay(tabs);
    wheel->take_turns_over(this);
    wheel->take_turns_over(tabs->tabBar());
    wheel->share_turns_over(log_panel);
}

MainWindow::~MainWindow() {
    // The panel goes with the window; later log lines must not reach it.
    context_.log.attach({});
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (close_when_stopped_) {
        event->ignore();
        return;
    }
    switch (ask_before_close(boxes_, server_.supervisor())) {
        case CloseAnswer::Close:
            event->accept();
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

void MainWindow::create_log_panel() {
    log_area = new QWidget(this);
    log_area->setObjectName(QStringLiteral("log_area"));
    auto* frame_layout = new QVBoxLayout(log_area);
    frame_layout->setContentsMargins(0, 0, 0, 0);
    log_panel = new LogPanel(log_area);
    frame_layout->addWidget(log_panel);
    context_.log.attach([panel = log_panel](const QString& message) { panel->append_line(message); });
}
