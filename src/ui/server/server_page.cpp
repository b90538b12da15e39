#include "ui/server/server_page.h"

#include <QVBoxLayout>
#include <QWidget>

#include "core/server/server_supervisor.h"
#include "core/servers/server.h"
#include "ui/after_first_paint.h"
#include "ui/monitor/system_readout.h"
#include "ui/server/server_actions.h"
#include "ui/server/server_status_line.h"
#include "ui/server/server_tab.h"
#include "ui/show_notice.h"

ServerTab* build_server_tab(Server& server, MessageBoxes& boxes, QWidget* page) {
    auto* tab = new ServerTab(server.context(), boxes, server.config_store());
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->addWidget(tab);
    // What the server's core has to tell the operator (a refusal, a failure,
    // the crash guard) shows in a box, whichever tab is on screen.
    QObject::connect(&server.supervisor(), &ServerSupervisor::notice, tab,
                     [&boxes](const Notice& notice) { show_notice(boxes, notice); });
    connect_server_actions(server.context(), boxes, *tab, server.config_store(), server.supervisor(), server.operations(),
                           server.console());
    connect_firewall_button(server.context(), *tab, server.config_store(), [&server] { return server.name(); });
    connect_player_id_list_buttons(*tab, boxes, server.paths(), server.supervisor(), server.console());
    QObject::connect(&server.supervisor(), &ServerSupervisor::progress, tab, &ServerTab::show_progress);
    new ServerStatusLine(tab->status_line(), server.supervisor(), server.players());
    after_first_paint(page->window(),
                      [label = tab->steamcmd_size_line(), path = server.paths().steamcmd_path] {
                          show_steamcmd_size(label, path);
                      });
    // Its first sample starts a worker thread, which the first paint need not wait for.
    after_first_paint(page->window(), [readout = new SystemReadout(tab->system_usage_line())] {
        readout->update_system_info();
    });
    return tab;
}
