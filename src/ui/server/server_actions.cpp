#include "ui/server/server_actions.h"

#include <QPushButton>

#include <memory>

#include "core/app/app_context.h"
#include "core/server/cert_installer.h"
#include "core/server/server_supervisor.h"
#include "ui/server/server_tab.h"

void connect_server_actions(AppContext& context, ServerTab& tab, ServerSupervisor& supervisor) {
    QObject::connect(tab.start_button, &QPushButton::clicked, &supervisor, &ServerSupervisor::start);
    QObject::connect(tab.stop_button, &QPushButton::clicked, &supervisor, &ServerSupervisor::stop);
    QObject::connect(tab.restart_button, &QPushButton::clicked, &supervisor, &ServerSupervisor::restart);
    QObject::connect(tab.update_button, &QPushButton::clicked, &supervisor, &ServerSupervisor::update);
    // One installation at a time: a second one would interleave its certutil
    // runs and log lines with the first. The button stays enabled, as all
    // buttons of the tab do; a press meanwhile is passed over.
    auto installing = std::make_shared<bool>(false);
    QObject::connect(tab.install_certs_button, &QPushButton::clicked, &tab, [&context, &tab, installing] {
        if (*installing) return;
        *installing = true;
        install_certs(context, &tab, [installing] { *installing = false; });
    });
    QObject::connect(tab.cert_help_button, &QPushButton::clicked, &tab,
                     [&context] { show_cert_help(context); });
}
