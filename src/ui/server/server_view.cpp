/*
 * Builds the widgets that show one server, in two stages. The constructor makes the tab bar with
 * its pages, the server tab and the log, leaving the other pages empty. build_next_part() then
 * fills them one step per call, with parts_built_ remembering the next step; the calls come either
 * from the UI thread's turns or from the loop in build_remaining(), and the two can be mixed. The
 * maintenance tab comes last because its pointer being set is what remaining_built() tests, and
 * remaining_ready goes out once that last step is finished.
 */
#include "ui/server/server_view.h"

#include <QTabBar>
#include <QVBoxLayout>

#include "core/ini/ini_file.h"
#include "core/servers/server.h"
#include "core/server/server_supervisor.h"
#include "ui/log_panel.h"
#include "ui/maintenance/maintenance_tab.h"
#include "ui/maintenance/notification_group.h"
#include "ui/server/online_players_panel.h"
#include "ui/server/server_log_view.h"
#include "ui/server/server_page.h"
#include "ui/server/server_tab.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/settings_page_kinds.h"
#include "ui/settings/settings_wheel_relay.h"
#include "ui/work_in_turns.h"

ServerView::ServerView(Server& server, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent), server_(server), boxes_(boxes) {
    setObjectName(QStringLiteral("server_view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    layout->addWidget(tabs, 1);

    AppContext& context = server_.context();
    // The pages are made without a parent; addTab() below hands them to the tab widget, which owns
    // them from then on. Having them all in place now fixes the tabs' order, whichever contents
    // come later.
    server_page = new QWidget;
    server_page->setObjectName(QStringLiteral("server_page"));
    game_page = new SettingsPage(context, boxes_, game_settings_page_kind(server_.paths()));
    usersettings_page = new SettingsPage(context, boxes_, user_settings_page_kind(server_.paths()));
    maintenance_page = new QWidget;
    maintenance_page->setObjectName(QStringLiteral("maintenance_page"));
    server_log_page = new QWidget;
    server_log_page->setObjectName(QStringLiteral("server_log_page"));
    online_players_page = new QWidget;
    online_players_page->setObjectName(QStringLiteral("online_players_page"));

    tabs->addTab(server_page, QStringLiteral("服务器配置"));
    tabs->addTab(game_page, QStringLiteral("游戏配置"));
    tabs->addTab(usersettings_page, QStringLiteral("用户设置"));
    tabs->addTab(maintenance_page, QStringLiteral("维护"));
    tabs->addTab(server_log_page, QStringLiteral("服务器日志"));
    tabs->addTab(online_players_page, QStringLiteral("在线玩家"));
    // The first addTab() has already emitted currentChanged. The signal is connected further down,
    // so setting up the tabs does not build their contents at once.
    tabs->setCurrentWidget(server_page);
    server_tab = build_server_tab(server_, boxes_, server_page);
    game_page->set_settings_reapply(&server_.settings_reapply());
    usersettings_page->set_settings_reapply(&server_.settings_reapply());

    log_area = new QWidget(this);
    log_area->setObjectName(QStringLiteral("log_area"));
    auto* log_layout = new QVBoxLayout(log_area);
    log_layout->setContentsMargins(0, 0, 0, 0);
    log_panel = new LogPanel(log_area);
    log_layout->addWidget(log_panel);
    layout->addSpacing(5);
    // Stretch 0 against the tabs' 1: extra height goes to the tabs.
    layout->addWidget(log_area, 0);

    // A tab on screen before the turns have built it is built at once.
    connect(tabs, &QTabWidget::currentChanged, this, &ServerView::build_remaining);

    auto* wheel = new SettingsWheelRelay(tabs);
    wheel->take_turns_over(this);
    wheel->take_turns_over(tabs->tabBar());
    wheel->share_turns_over(log_panel);
}

ServerView::~ServerView() = default;

void ServerView::keep_log_last_in_tab_order() {
    // Built after the log, the tabs' contents joined the keyboard's Tab
    // order after it; the log goes back to the end of this view, below them as on screen.
    QWidget* last = nullptr;
    QWidget* const top = window();
    // The focus chain is a ring through the whole window, so the walk ends when it is back at the
    // top. Widgets outside this view, or that Tab skips, don't count.
    for (QWidget* w = top->nextInFocusChain(); w != top; w = w->nextInFocusChain())
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) last = w;
    // For example, with the chain button, log, row A, row B, `last` is row B and the log moves
    // behind it: button, row A, row B, log. Nothing moves if the log is last already or nothing
    // here takes Tab.
    if (last && last != log_panel) QWidget::setTabOrder(last, log_panel);
}

// Picks up wherever the turns have got to, so no part is built twice; once all is built it does
// nothing.
void ServerView::build_remaining() {
    while (!remaining_built()) build_next_part();
}

void ServerView::build_remaining_in_turns() {
    WorkInTurns::ui().add(this, [this] {
        build_next_part();
        // True asks for another turn, false ends the work.
        return !remaining_built();
    });
}

void ServerView::build_next_part() {
    // A turn may still come after build_remaining() has done everything. Without this check it
    // would reach the default branch again and make a second maintenance tab.
    if (remaining_built()) return;
    // The counter moves on before the part is built, so a call made meanwhile takes the next part
    // and not the same one. Values 0 to 3 return from their case; 4 goes on to the maintenance tab
    // below.
    switch (parts_built_++) {
        case 0:
            // The rows come a few at a time, so that the window answers while
            // they are made; showing a page has its rest built at once.
            game_page->build_sections_in_pieces(parse_game_ini(server_.paths()));
            return;
        case 1:
            usersettings_page->build_sections_in_pieces(parse_game_user_settings(server_.paths()));
            return;
        case 2: {
            server_log_view = new ServerLogView(server_.supervisor().server_log(), boxes_);
            auto* log_page_layout = new QVBoxLayout(server_log_page);
            log_page_layout->setContentsMargins(10, 10, 10, 10);
            log_page_layout->addWidget(server_log_view);
            return;
        }
        case 3: {
            online_players_panel =
                new OnlinePlayersPanel(server_.players(), *server_.context().clock, boxes_);
            auto* players_page_layout = new QVBoxLayout(online_players_page);
            players_page_layout->setContentsMargins(10, 10, 10, 10);
            players_page_layout->addWidget(online_players_panel);
            return;
        }
        default:
            break;
    }
    // Last, so that a view with its maintenance tab has all its tabs.
    maintenance_tab = new MaintenanceTab(server_.context(), boxes_, server_.config_store(), server_.scheduler(),
                                         server_.operations());
    // remaining_built() is true from here on, although the page's layout is still to come; wait
    // for remaining_ready where the finished view matters.
    maintenance_tab->add_group(new NotificationGroup(boxes_, server_.config_store(), server_.notifications()));
    auto* maintenance_page_layout = new QVBoxLayout(maintenance_page);
    maintenance_page_layout->setContentsMargins(0, 0, 0, 0);
    maintenance_page_layout->addWidget(maintenance_tab);
    // This call covers the rows built so far. The settings pages may still be adding rows in
    // pieces, so the connections below repeat it whenever more arrive.
    keep_log_last_in_tab_order();
    connect(game_page, &SettingsPage::rows_built, this, &ServerView::keep_log_last_in_tab_order);
    connect(usersettings_page, &SettingsPage::rows_built, this, &ServerView::keep_log_last_in_tab_order);
    emit remaining_ready();
}
