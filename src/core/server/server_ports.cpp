/*
 * Works with the set of ports that other servers hold: one function picks three free ports for a
 * new server, the other finds the first of a server's ports that is in the set. Both build the set
 * through taken_by, so they agree that a game port also claims the port after it. A port of 0 or
 * less counts as unset and claims nothing.
 */
#include "core/server/server_ports.h"

#include <set>

namespace {

constexpr int FIRST_GAME_PORT = 7777;
constexpr int FIRST_QUERY_PORT = 8888;
constexpr int FIRST_RCON_PORT = 27020;
constexpr int LAST_PORT = 65535;

// Every port the servers use or keep free: the game port and the one after
// it, the query port, the RCON port.
std::set<int> taken_by(const std::vector<NamedServerPorts>& servers) {
    std::set<int> taken;
    for (const NamedServerPorts& server : servers) {
        const ServerPorts& ports = server.ports;
        if (ports.game > 0) taken.insert({ports.game, ports.game + 1});
        if (ports.query > 0) taken.insert(ports.query);
        if (ports.rcon > 0) taken.insert(ports.rcon);
    }
    return taken;
}

// Returns the first port whose whole run of `width` ports is free and ends no higher than
// LAST_PORT. With 7777, 7778 and 7780 taken, a search from 7777 with step 2 and width 2 rejects
// 7777, then 7779 because of 7780, and returns 7781.
int lowest_free(const std::set<int>& taken, int first, int step, int width) {
    for (int port = first; port + width - 1 <= LAST_PORT; port += step) {
        bool free = true;
        for (int offset = 0; offset < width && free; ++offset) free = !taken.contains(port + offset);
        if (free) return port;
    }
    return 0;  // no port left: the start's own checks will say so
}

}  // namespace

ServerPorts free_ports(const std::vector<NamedServerPorts>& others) {
    std::set<int> taken = taken_by(others);
    ServerPorts ports;
    ports.game = lowest_free(taken, FIRST_GAME_PORT, 2, 2);
    taken.insert({ports.game, ports.game + 1});
    ports.query = lowest_free(taken, FIRST_QUERY_PORT, 1, 1);
    taken.insert(ports.query);
    ports.rcon = lowest_free(taken, FIRST_RCON_PORT, 1, 1);
    return ports;
}

std::optional<QString> port_clash(const ServerPorts& ports, const std::vector<NamedServerPorts>& others) {
    const std::vector<int> ours = ports.game > 0 ? std::vector<int>{ports.game, ports.game + 1, ports.query, ports.rcon}
                                                 : std::vector<int>{ports.query, ports.rcon};
    for (const int port : ours) {
        if (port <= 0) continue;
        for (const NamedServerPorts& other : others)
            if (taken_by({other}).contains(port))
                return QStringLiteral("端口 %1 已被服务器 %2 使用").arg(port).arg(other.name);
    }
    return std::nullopt;
}
