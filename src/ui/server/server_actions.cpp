/*
 * Connects the signals of a server's tab to the objects and functions that carry them out. The
 * lambdas hold references to what they are given, so those objects must live as long as the
 * connections; a connection ends by itself when the tab or its receiver is destroyed. Actions that
 * report back later share one pattern: a flag raised on the press and lowered in the completion
 * callback, with presses in between passed over.
 */
#include "ui/server/server_actions.h"

#include <memory>

#include "core/app/app_context.h"
#include "core/config/config_store.h"
#include "core/server/cert_installer.h"
#include "core/server/firewall_rule.h"
#include "core/server/server_console.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "ui/server/player_id_list_editor.h"
#include "ui/server/server_tab.h"
#include "ui/server_requests.h"
#include "ui/show_notice.h"

void connect_server_actions(AppContext& context, MessageBoxes& boxes, ServerTab& tab, const ConfigStore& config,
                            ServerSupervisor& supervisor, ServerOperations& operations, ServerConsole& console) {
    // config is held by reference and handed over at the press, so a start or restart works with
    // the settings of that moment, not those of the time of connecting.
    QObject::connect(&tab, &ServerTab::start_requested, &operations,
                     [&boxes, &operations, &config] { request_start(boxes, operations, config); });
    // Stop takes neither boxes nor settings and so goes to the operations directly.
    QObject::connect(&tab, &ServerTab::stop_requested, &operations, &ServerOperations::stop);
    QObject::connect(&tab, &ServerTab::restart_requested, &operations,
                     [&boxes, &operations, &config] { request_restart(boxes, operations, config); });
    QObject::connect(&tab, &ServerTab::update_requested, &operations,
                     [&boxes, &operations, &supervisor] { request_update(boxes, operations, supervisor); });

    QObject::connect(&tab, &ServerTab::console_command_entered, &console, &ServerConsole::run_command);
    QObject::connect(&tab, &ServerTab::save_world_requested, &console,
                     [&console] { console.run_command(QStringLiteral("SaveWorld")); });
    QObject::connect(
        &tab, &ServerTab::broadcast_requested, &console, [&context, &boxes, &supervisor, &console] {
            // Nothing to type a message for when there is nobody to tell.
            if (!supervisor.server_running()) {
                context.log(QStringLiteral("服务器未在运行"));
                return;
            }
            const auto text = boxes.text_input(QStringLiteral("广播"), QStringLiteral("广播内容："));
            // Cancelling and a text of nothing but spaces both end here. The trim is for this test
            // only: a message with spaces around it is sent as typed.
            if (!text || text->trimmed().isEmpty()) return;
            console.broadcast(*text);
        });
    // One installation at a time: a second one would interleave its certutil
    // runs and log lines with the first. The button stays enabled, as all
    // buttons of the tab do; a press meanwhile is passed over.
    auto installing = std::make_shared<bool>(false);
    // The press handler and the completion callback each hold a share of the flag, so it lives as
    // long as either can still use it.
    QObject::connect(&tab, &ServerTab::install_certs_requested, &tab, [&context, &boxes, &tab, installing] {
        if (*installing) return;
        *installing = true;
        install_certs(context, &tab, [&boxes, installing](const Notice& outcome) {
            // The flag falls only after show_notice has returned, so a press before that is still
            // passed over.
            show_notice(boxes, outcome);
            *installing = false;
        });
    });
    QObject::connect(&tab, &ServerTab::cert_help_requested, &tab,
                     [&boxes] { show_notice(boxes, cert_help()); });
}

void connect_firewall_button(AppContext& context, ServerTab& tab, const ConfigStore& config,
                             std::function<QString()> server_name) {
    // A second prompt while the first is open would only confuse.
    auto adding = std::make_shared<bool>(false);
    QObject::connect(&tab, &ServerTab::firewall_rule_requested, &tab,
                     [&context, &tab, &config, server_name = std::move(server_name), adding] {
                         if (*adding) return;
                         *adding = true;
                         // Name and port are asked for at each press, so a change made since
                         // connecting is used. The flag is lowered only by the callback:
                         // add_firewall_rule has to call it on failure too, or the button would do
                         // nothing from then on.
                         add_firewall_rule(context, &tab, server_name(), config.settings().port,
                                           [adding] { *adding = false; });
                     });
}

void connect_player_id_list_buttons(ServerTab& tab, MessageBoxes& boxes, const PathTable& paths,
                                    ServerSupervisor& supervisor, ServerConsole& console) {
    // Each pass connects one button to its list and makes a flag of its own, so reading one list
    // does not hold up the other.
    for (const auto& [request, list] :
         {std::pair{&ServerTab::admins_requested, PlayerIdList::Admins},
          std::pair{&ServerTab::whitelist_requested, PlayerIdList::Whitelist}}) {
        // The editor is window-modal; only the moment its file is read needs a guard.
        auto reading = std::make_shared<bool>(false);
        // The path is worked out while connecting and kept as a copy; a later change to paths
        // would not reach it.
        QObject::connect(&tab, request, &tab,
                         [&tab, &boxes, &supervisor, &console, list, path = player_id_list_file(list, paths),
                          reading] {
                             if (*reading) return;
                             *reading = true;
                             // The callback comes with an editor or with null, and the flag falls
                             // either way: an open editor blocks the tab itself, and after a
                             // failed read the button can be pressed again.
                             open_player_id_list_editor(list, path, boxes, supervisor, console, &tab,
                                                        [reading](PlayerIdListEditor*) { *reading = false; });
                         });
    }
}
