/*
 * Looks for two obstacles to a server start, absent runtime files and occupied ports, and returns
 * the first one found as a sentence.
 */
#include "core/server/start_checks.h"

#include <QDir>
#include <QFileInfo>

#include "platform/port_probe.h"

QStringList runtime_files() {
    return {QStringLiteral("vcruntime140.dll"), QStringLiteral("vcruntime140_1.dll"), QStringLiteral("msvcp140.dll")};
}

std::optional<QString> missing_runtime(const QString& system_dir) {
    if (system_dir.isEmpty()) return std::nullopt;
    const QDir folder(system_dir);
    for (const QString& file : runtime_files()) {
        if (!QFileInfo(folder.filePath(file)).isFile())
            return QStringLiteral("缺少 Microsoft Visual C++ 运行库（%1），请先安装").arg(file);
    }
    return std::nullopt;
}

std::optional<QString> taken_port(int game_port, int rcon_port) {
    const auto taken = [](platform::PortKind kind, int port) {
        // The range is tested before the cast, which would wrap: 70000 would become 4464 and probe
        // an unrelated port.
        return port > 0 && port <= 65535 && platform::port_taken(kind, static_cast<std::uint16_t>(port));
    };
    // With both ports taken, only the game port is named, being first.
    for (const auto& [kind, port] : {std::pair{platform::PortKind::Udp, game_port}, std::pair{platform::PortKind::Tcp, rcon_port}}) {
        if (taken(kind, port)) return QStringLiteral("端口 %1 已被其他程序占用").arg(port);
    }
    return std::nullopt;
}
