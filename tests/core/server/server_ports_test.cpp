// Ports of the servers of one application folder: a new server's, and a
// start's clash with another server's.
#include <gtest/gtest.h>

#include "core/server/server_ports.h"
#include "support/qt_print.h"

// Found by the test's printer beside the type.
void PrintTo(const ServerPorts& ports, std::ostream* out) {
    *out << "{" << ports.game << ", " << ports.query << ", " << ports.rcon << "}";
}

namespace {

TEST(ServerPorts, ANewServerTakesTheLowestPortsNoOtherServerUses) {
    struct Case {
        const char* name;
        std::vector<NamedServerPorts> others;
        ServerPorts expected;
    };
    const Case cases[] = {
        {"the first server", {}, {7777, 8888, 27020}},
        {"beside the default one", {{QStringLiteral("孤岛"), {7777, 8888, 27020}}}, {7779, 8889, 27021}},
        // A gap left by a removed server is used again.
        {"into a gap",
         {{QStringLiteral("A"), {7777, 8888, 27020}}, {QStringLiteral("C"), {7781, 8890, 27022}}},
         {7779, 8889, 27021}},
        // An odd game port keeps the one after it too: 7778 and 7779 are taken.
        {"beside an odd game port", {{QStringLiteral("A"), {7778, 8888, 27020}}}, {7781, 8889, 27021}},
        // A port of one kind set by hand in another kind's range is taken there too.
        {"a query port set in the game range",
         {{QStringLiteral("A"), {7777, 7779, 8888}}},
         {7781, 8889, 27020}},
        {"the tool's ports of an earlier version",
         {{QStringLiteral("A"), {7777, 8888, 9999}}},
         {7779, 8889, 27020}},
    };
    for (const Case& c : cases) EXPECT_EQ(free_ports(c.others), c.expected) << c.name;
}

TEST(ServerPorts, AStartIsRefusedForAPortAnotherServerUses) {
    const std::vector<NamedServerPorts> others{{QStringLiteral("孤岛"), {7777, 8888, 27020}},
                                               {QStringLiteral("焦土"), {7779, 8889, 27021}}};
    struct Case {
        const char* name;
        ServerPorts ports;
        std::optional<QString> clash;
    };
    const Case cases[] = {
        {"all free", {7781, 8890, 27022}, std::nullopt},
        {"game port", {7779, 8890, 27022}, QStringLiteral("端口 7779 已被服务器 焦土 使用")},
        {"query port on another's RCON port", {7781, 27020, 27022}, QStringLiteral("端口 27020 已被服务器 孤岛 使用")},
        {"the first clash is named", {7781, 8888, 27021}, QStringLiteral("端口 8888 已被服务器 孤岛 使用")},
        // The port after a game port is the game's too, on either side.
        {"on the port after another's game port", {7778, 8890, 27022}, QStringLiteral("端口 7778 已被服务器 孤岛 使用")},
        {"the port after ours on another's query port", {8887, 8890, 27022},
         QStringLiteral("端口 8888 已被服务器 孤岛 使用")},
    };
    for (const Case& c : cases) EXPECT_EQ(port_clash(c.ports, others), c.clash) << c.name;
    EXPECT_EQ(port_clash({7777, 8888, 27020}, {}), std::nullopt);
}

}  // namespace
