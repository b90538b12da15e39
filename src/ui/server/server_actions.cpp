#include "ui/server/server_actions.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "core/app/app_context.h"
#include "core/config/config_store.h"
#include "core/server/cert_installer.h"
#include "core/server/firewall_rule.h"
#include "core/server/server_console.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "ui/server/player_id_list_editor.h"
#include "ui/server_requests.h"
#include "ui/server/server_tab.h"
#include "ui/show_notice.h"

void connect_server_actions(AppContext& context, MessageBoxes& boxes, ServerTab& tab, const ConfigStore& config,
                            ServerSupervisor& supervisor, ServerOperations& operations, ServerConsole& console) {
    QObject::connect(tab.start_button, &QPushButton::clicked, &operations,
                     [&boxes, &operations, &config] { request_start(boxes, operations, config); });
    QObject::connect(tab.stop_button, &QPushButton::clicked, &operations, &ServerOperations::stop);
    QObject::connect(tab.restart_button, &QPushButton::clicked, &operations,
                     [&boxes, &operations, &config] { request_restart(boxes, operations, config); });
    QObject::connect(tab.update_button, &QPushButton::clicked, &operations,
                     [&boxes, &operations, &supervisor] { request_update(boxes, operations, supervisor); });

    const auto send_typed_command = [&tab, &console] {
        const QString command = tab.rcon_command_edit->text().trimmed();
        if (command.isEmpty()) return;
        tab.rcon_command_edit->clear();
        console.run_command(command);
    };
    QObject::connect(tab.rcon_send_button, &QPushButton::clicked, &tab, send_typed_command);
    QObject::connect(tab.rcon_command_edit, &QLineEdit::returnPressed, &tab, send_typed_command);
    QObject::connect(tab.save_world_button, &QPushButton::clicked, &console,
                     [&console] { console.run_command(QStringLiteral("SaveWorld")); });
    QObject::connect(tab.broadcast_button, &QPushButton::clicked, &console, [&context, &boxes, &supervisor, &console] {
        // Nothing to type a message for when there is nobody to tell.
        if (!supervisor.server_running()) {
            context.log(QStringLiteral("服务器未在运行"));
            return;
        }
        const auto text = boxes.text_input(QStringLiteral("广播"), QStringLiteral("广播内容："));
        if (!text || text->trimmed().isEmpty()) return;
        console.broadcast(*text);
    });
    // One installation at a time: a second one would interleave its certutil
    // runs and log lines with the first. The button stays enabled, as all
    // buttons of the tab do; a press meanwhile is passed over.
    auto installing = std::make_shared<bool>(false);
    QObject::connect(tab.install_certs_button, &QPushButton::clicked, &tab, [&context, &boxes, &tab, installing] {
        if (*installing) return;
        *installing = true;
        install_certs(context, &tab, [&boxes, installing](const Notice& outcome) {
            show_notice(boxes, outcome);
            *installing = false;
        });
    });
    QObject::connect(tab.cert_help_button, &QPushButton::clicked, &tab,
                     [&boxes] { show_notice(boxes, cert_help()); });
}

void connect_firewall_button(AppContext& context, ServerTab& tab, const ConfigStore& config,
                             std::function<QString()> server_name) {
    // A second prompt while the first is open would only confuse.
    auto adding = std::make_shared<bool>(false);
    QObject::connect(tab.firewall_button, &QPushButton::clicked, &tab,
                     [&context, &tab, &config, server_name = std::move(server_name), adding] {
                         if (*adding) return;
                         *adding = true;
                         add_firewall_rule(context, &tab, server_name(), config.value(ConfigKey::Port),
                                           [adding] { *adding = false; });
                     });
}

void connect_player_id_list_buttons(ServerTab& tab, MessageBoxes& boxes, const PathTable& paths,
                                    ServerSupervisor& supervisor, ServerConsole& console) {
    for (const auto& [button, list] : {std::pair{tab.admins_button, PlayerIdList::Admins},
                                       std::pair{tab.whitelist_button, PlayerIdList::Whitelist}}) {
        // The editor is window-modal; only the moment its file is read needs a guard.
        auto reading = std::make_shared<bool>(false);
        QObject::connect(button, &QPushButton::clicked, &tab,
                         [&tab, &boxes, &supervisor, &console, list, path = player_id_list_file(list, paths),
                          reading] {
                             if (*reading) return;
                             *reading = true;
                             open_player_id_list_editor(list, path, boxes, supervisor, console, &tab,
                                                        [reading](PlayerIdListEditor*) { *reading = false; });
                         });
    }
}
