#include "ui/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QMouseEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include "core/app/version.h"
#include "ui/after_first_paint.h"
#include "ui/log_panel.h"
#include "ui/monitor/system_readout.h"
#include "core/config/config_store.h"
#include "core/maintenance/maintenance_scheduler.h"
#include "ui/maintenance/maintenance_tab.h"
#include "core/server/player_count.h"
#include "core/server/server_console.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "ui/server/server_requests.h"
#include "ui/show_notice.h"
#include "core/server/settings_reapply.h"
#include "ui/server/server_actions.h"
#include "ui/server/server_status_line.h"
#include "ui/server/server_tab.h"
#include "core/ini/ini_file.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/settings_page_kinds.h"
#include "ui/settings/settings_wheel_relay.h"

const QUrl CREDIT_URL(QStringLiteral("https://github.com/Tessaranth"));

namespace {

// How many keys a difference line names before it ends with "等".
constexpr int DIFFERENCE_KEYS_NAMED = 10;

}  // namespace

CreditLink::CreditLink(QWidget* parent)
    : QLabel(QStringLiteral("Made by Tessaranth"), parent),
      open_url([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("credit_link"));
    QFont f = font();
    f.setPointSize(10);
    setFont(f);
    setStyleSheet(QStringLiteral("color: blue;"));
    setCursor(Qt::PointingHandCursor);
}

void CreditLink::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && open_url) open_url(CREDIT_URL);
    QLabel::mousePressEvent(event);
}

MainWindow::MainWindow(AppContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("root"));
    setWindowTitle(QStringLiteral("Quorvane v" QUORVANE_VERSION));
    resize(900, 700);
    // A file that is not a readable icon is passed over: the window needs none.
    if (QImageReader(context_.paths.ico_path).canRead()) setWindowIcon(QIcon(context_.paths.ico_path));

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

    server_page = new QWidget;
    server_page->setObjectName(QStringLiteral("server_page"));
    game_page = new SettingsPage(context_, game_settings_page_kind(context_.paths));
    usersettings_page = new SettingsPage(context_, user_settings_page_kind(context_.paths));
    maintenance_page = new QWidget;
    maintenance_page->setObjectName(QStringLiteral("maintenance_page"));

    tabs->addTab(server_page, QStringLiteral("服务器配置"));
    tabs->addTab(game_page, QStringLiteral("游戏配置"));
    tabs->addTab(usersettings_page, QStringLiteral("用户设置"));
    tabs->addTab(maintenance_page, QStringLiteral("维护"));
    tabs->setCurrentWidget(server_page);

    config_store = new ConfigStore(context_.paths.config_file, this);
    server_tab = new ServerTab(context_, *config_store, server_page);
    supervisor = new ServerSupervisor(context_, *config_store, this);
    operations = new ServerOperations(context_, *config_store, *supervisor, this);
    console = new ServerConsole(context_, *supervisor, this);
    connect(supervisor, &ServerSupervisor::notice, this,
            [this](const Notice& notice) { show_notice(*context_.boxes, notice); });
    connect_server_actions(context_, *server_tab, *config_store, *supervisor, *operations, *console);
    // A close asked for during a stop happens once the stop is done.
    connect(supervisor, &ServerSupervisor::state_changed, this, [this](ServerState state) {
        if (!close_when_stopped_ || state == ServerState::Saving || state == ServerState::Stopping) return;
        close_when_stopped_ = false;
        close();
    });
    scheduler = new MaintenanceScheduler(context_, *config_store, *supervisor, *operations, *console,
                                         QTimeZone::systemTimeZone(), this);
    maintenance_tab = new MaintenanceTab(context_, *config_store, *scheduler, *operations, maintenance_page);
    auto* players = new PlayerCount(context_, *supervisor, *console, this);
    new ServerStatusLine(server_tab->server_status_label, *supervisor, *players);
    after_first_paint(this, [label = server_tab->steamcmd_size_label, path = context_.paths.steamcmd_path] {
        show_steamcmd_size(label, path);
    });
    (new SystemReadout(server_tab->system_info_label))->update_system_info();

    create_log_panel();
    layout->addSpacing(5);
    layout->addWidget(log_area, 0);
    // After the log panel, so that the operator reads what was found.
    for (const QString& line : config_store->load_problems()) context_.log(line);
    supervisor->adopt_running_server();
    operations->adopt_running_update();

    const IniValueMap game_ini = parse_game_ini(context_.paths);
    const IniValueMap game_user_settings = parse_game_user_settings(context_.paths);
    // The rows are not on screen at start-up: they are built once the window is.
    after_first_paint(this, [this, game_ini, game_user_settings] {
        game_page->build_sections(game_ini);
        usersettings_page->build_sections(game_user_settings);
    });
    auto* reapply = new SettingsReapply(context_, *supervisor, this);
    game_page->set_settings_reapply(reapply);
    usersettings_page->set_settings_reapply(reapply);
    auto* wheel = new SettingsWheelRelay(tabs);
    wheel->take_turns_over(this);
    wheel->take_turns_over(tabs->tabBar());
    wheel->share_turns_over(log_panel);
    // The server copies are small: read here, beside the working copies.
    log_server_copy_differences(IniFileKind::GameIni, game_ini);
    log_server_copy_differences(IniFileKind::GameUserSettings, game_user_settings);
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
    switch (ask_before_close(*context_.boxes, *supervisor)) {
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

void MainWindow::log_server_copy_differences(IniFileKind file, const IniValueMap& working_values) {
    const QStringList keys = server_copy_differences(file, working_values, context_.paths);
    if (keys.isEmpty()) return;
    QString named = keys.mid(0, DIFFERENCE_KEYS_NAMED).join(QStringLiteral(", "));
    if (keys.size() > DIFFERENCE_KEYS_NAMED) named += QStringLiteral(" 等");
    context_.log(QStringLiteral("服务器配置中的 %1 有 %2 个配置项与本地副本不同：%3")
                     .arg(ini_file_name(file))
                     .arg(keys.size())
                     .arg(named));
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
