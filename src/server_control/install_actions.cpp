/*
 * Connects a server tab's buttons to the update, certificate and help actions. The tab is the
 * context of each connection, which therefore ends with it, while the context is held by reference
 * and must outlive the tab.
 */
#include "server_control/install_actions.h"

#include <QPushButton>

#include "app/app_context.h"
#include "server_control/cert_installer.h"
#include "server_control/server_update.h"
#include "server_settings/server_tab.h"

void connect_install_actions(AppContext& context, ServerTab& tab) {
    QObject::connect(tab.update_button, &QPushButton::clicked, &tab,
                     [&context, &tab] { update_server(context, &tab); });
    QObject::connect(tab.install_certs_button, &QPushButton::clicked, &tab,
                     [&context, &tab] { install_certs(context, &tab); });
    QObject::connect(tab.cert_help_button, &QPushButton::clicked, &tab,
                     [&context] { show_cert_help(context); });
}
