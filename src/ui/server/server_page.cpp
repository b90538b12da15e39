#include "ui/server/server_page.h"

#include <QWidget>

#include "core/server/server.h"
#include "ui/after_first_paint.h"
#include "ui/monitor/system_readout.h"
#include "ui/server/server_actions.h"
#include "ui/server/server_status_line.h"
#include "ui/server/server_tab.h"

ServerTab* build_server_tab(Server& server, QWidget* page) {
    auto* tab = new ServerTab(server.context(), server.config_store(), page);
    connect_server_actions(server.context(), *tab, server.supervisor());
    new ServerStatusLine(tab->server_status_label, server.supervisor(), server.players());
    after_first_paint(page->window(), [label = tab->steamcmd_size_label, path = server.paths().steamcmd_path] {
        show_steamcmd_size(label, path);
    });
    (new SystemReadout(tab->system_info_label))->update_system_info();
    return tab;
}
