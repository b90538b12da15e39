#pragma once

#include <QString>

#include <optional>
#include <vector>

// The ports one server of an application folder listens on, as its
// configuration holds them.
struct ServerPorts {
    int game = 0;
    int query = 0;
    int rcon = 0;

    friend bool operator==(const ServerPorts&, const ServerPorts&) = default;
};

// Another server of the same folder: its name (for the operator) and its ports.
struct NamedServerPorts {
    QString name;
    ServerPorts ports;
};

// The ports for a new server beside `others`: the lowest game port from 7777
// upwards in steps of 2 (the port after it is left to the game), the lowest
// query port from 8888 and RCON port from 27020 upwards, none of them a port
// another server uses or keeps free.
ServerPorts free_ports(const std::vector<NamedServerPorts>& others);

// Why a server with `ports` cannot start beside `others`:
// "端口 {port} 已被服务器 {name} 使用" for the first of its ports (game and
// the one after it, query, RCON) that another server uses or keeps free;
// nothing when none does.
std::optional<QString> port_clash(const ServerPorts& ports, const std::vector<NamedServerPorts>& others);
