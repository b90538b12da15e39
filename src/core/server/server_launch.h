#pragma once

#include <QString>
#include <QStringList>

#include "core/rcon/rcon_client.h"

// A launch command with what the server's owner needs of it later.
struct ServerLaunch {
    QStringList command;
    QString logged_command;
    RconTarget rcon;
    QString map;
    // The cluster's folder, checked before every start; empty outside a cluster.
    QString cluster_dir;
    // The ports that must be free on this machine: the game's (UDP) and,
    // when RCON is on, its port (TCP); 0 for none.
    int game_port = 0;
    int rcon_port = 0;
};

// Which command a start uses: the one the fields make now (the operator's
// start and restart), or the last start's (the start after an update, the
// automatic restart), which is the fields' for a server found running.
enum class LaunchSource { Fields, LastCommand };
