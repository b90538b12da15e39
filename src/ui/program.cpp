/*
 * Makes the server list, then the window that refers to it, and only then starts the watching and
 * the marked servers.
 */
#include "ui/program.h"

#include "core/servers/server.h"
#include "core/servers/server_list.h"
#include "ui/main_window.h"

Program::Program(AppContext& context, MessageBoxes& boxes)
    : servers_(std::make_unique<ServerList>(context)),
      window_(std::make_unique<MainWindow>(context, boxes, *servers_)) {
    servers_->start_watching();
    servers_->start_marked();
}

Program::~Program() = default;

Server& Program::server() { return servers_->at(0); }
