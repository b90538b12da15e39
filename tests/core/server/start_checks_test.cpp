#include "core/server/start_checks.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <memory>
#include <optional>

#include "platform/port_probe.h"
#include "support/qt_print.h"
#include "support/system_kind.h"
#include "supervised.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;

const QMap<QString, QString> LINGERS = {{QStringLiteral("linger_ms"), QStringLiteral("-1")}};

QString taken_text(int port) { return QStringLiteral("无法启动服务器：端口 %1 已被其他程序占用").arg(port); }

// A UDP port held by this test as another program would hold it; the system
// picks a free one.
struct HeldUdpPort {
    explicit HeldUdpPort(const QHostAddress& address = QHostAddress::AnyIPv4,
                         QAbstractSocket::BindMode mode = QAbstractSocket::DefaultForPlatform) {
        EXPECT_TRUE(socket.bind(address, 0, mode)) << socket.errorString().toStdString();
    }
    int port() const { return socket.localPort(); }
    QUdpSocket socket;
};

struct HeldTcpPort {
    explicit HeldTcpPort(const QHostAddress& address = QHostAddress::AnyIPv4) {
        EXPECT_TRUE(server.listen(address, 0)) << server.errorString().toStdString();
    }
    int port() const { return server.serverPort(); }
    QTcpServer server;
};

using platform::PortKind;

// The check's answer for one port of one protocol.
std::optional<QString> check(PortKind kind, int port) {
    return kind == PortKind::Udp ? taken_port(port, 0) : taken_port(0, port);
}

// On a busy machine any port nobody holds may be taken by another program at
// any moment. Whether the check finds a port free that this test expects
// free: true when it does; false when it calls it taken but the test can bind
// the port itself (as the check does), so the check is wrong; nothing when
// another program holds it, which says nothing about the check.
std::optional<bool> found_free(PortKind kind, int port) {
    if (!check(kind, port)) return true;
    if (kind == PortKind::Udp) {
        QUdpSocket socket;
        if (socket.bind(QHostAddress::AnyIPv4, static_cast<quint16>(port), QAbstractSocket::DontShareAddress))
            return false;
    } else {
        QTcpServer server;
        if (server.listen(QHostAddress::AnyIPv4, static_cast<quint16>(port))) return false;
    }
    return std::nullopt;
}

// A case is tried again on another port while other programs hold the ones it
// needs free; this many times in a row would be a machine out of ports.
constexpr int ATTEMPTS = 20;

// `hold` makes a holder of a port of `kind` that the system picks: the check
// calls that port taken while it is held, the same number in the other
// protocol free, and the port free again once let go.
template <typename Hold>
void expect_taken_while_held(PortKind kind, Hold hold) {
    const PortKind other = kind == PortKind::Udp ? PortKind::Tcp : PortKind::Udp;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        int port = 0;
        std::optional<bool> other_free;
        {
            const auto held = hold();
            port = held->port();
            EXPECT_EQ(check(kind, port), QStringLiteral("端口 %1 已被其他程序占用").arg(port));
            // The same number in the other protocol is another port.
            other_free = found_free(other, port);
        }
        if (!other_free) continue;
        EXPECT_TRUE(*other_free) << "the other protocol's port " << port << " counts as taken";
        const std::optional<bool> free_again = found_free(kind, port);
        if (!free_again) continue;
        EXPECT_TRUE(*free_again) << "port " << port << " still counts as taken once let go";
        return;
    }
    ADD_FAILURE() << "other programs held the ports of " << ATTEMPTS << " attempts";
}

// The check binds every address: a port held on one of them only is taken
// as much as one held on all, however the holder bound it.
TEST(StartChecks, APortAnotherProgramHoldsIsTakenOnWhicheverAddressAndFreeOnceLetGo) {
    using Mode = QAbstractSocket::BindMode;
    const std::pair<QHostAddress, Mode> udp_holders[] = {
        {QHostAddress(QHostAddress::LocalHost), QAbstractSocket::DefaultForPlatform},
        {QHostAddress(QHostAddress::AnyIPv4), QAbstractSocket::DefaultForPlatform},
        {QHostAddress(QHostAddress::AnyIPv4),
         QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint},
        {QHostAddress(QHostAddress::LocalHost), QAbstractSocket::DontShareAddress},
    };
    for (const auto& [address, mode] : udp_holders) {
        SCOPED_TRACE(address.toString().toStdString() + " mode " + std::to_string(mode.toInt()));
        expect_taken_while_held(PortKind::Udp, [&] { return std::make_unique<HeldUdpPort>(address, mode); });
    }
    for (const QHostAddress& address :
         {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::AnyIPv4)}) {
        SCOPED_TRACE(address.toString().toStdString());
        expect_taken_while_held(PortKind::Tcp, [&] { return std::make_unique<HeldTcpPort>(address); });
    }
}

// A server that has just stopped leaves its closed connections waiting
// (TIME_WAIT) on its RCON port for a while; they must not keep the next start off.
TEST(StartChecks, ConnectionsLeftWaitingOnAClosedPortDoNotCount) {
    if (on_windows())
        GTEST_SKIP()
            << "the waiting connections keep a port on POSIX only without SO_REUSEADDR, which this covers";
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        int port = 0;
        {
            HeldTcpPort held;
            port = held.port();
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
            ASSERT_TRUE(held.server.waitForNewConnection(5000));
            ASSERT_TRUE(client.waitForConnected(5000));
            // The server's side closes first, so the waiting is on its port.
            held.server.nextPendingConnection()->close();
            ASSERT_TRUE(client.state() == QAbstractSocket::UnconnectedState ||
                        client.waitForDisconnected(5000));
        }
        const std::optional<bool> free = found_free(PortKind::Tcp, port);
        if (!free) continue;
        EXPECT_TRUE(*free) << "port " << port;
        return;
    }
    ADD_FAILURE() << "other programs held the ports of " << ATTEMPTS << " attempts";
}

TEST(StartChecks, EachMissingRuntimeFileIsNamedInTurn) {
    struct Case {
        QStringList present;
        const char* named;  // nullptr: none missing
    };
    const Case cases[] = {
        {{}, "vcruntime140.dll"},
        {{QStringLiteral("vcruntime140.dll")}, "vcruntime140_1.dll"},
        {{QStringLiteral("vcruntime140.dll"), QStringLiteral("vcruntime140_1.dll")}, "msvcp140.dll"},
        {{QStringLiteral("vcruntime140_1.dll"), QStringLiteral("msvcp140.dll")}, "vcruntime140.dll"},
        {{QStringLiteral("vcruntime140.dll"), QStringLiteral("msvcp140.dll")}, "vcruntime140_1.dll"},
        {runtime_files(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.present.join(u' ').toStdString());
        QTemporaryDir system;
        for (const QString& file : c.present) {
            QFile dll(QDir(system.path()).filePath(file));
            ASSERT_TRUE(dll.open(QIODevice::WriteOnly));
        }
        const auto missing = missing_runtime(system.path());
        if (c.named)
            EXPECT_EQ(missing, QStringLiteral("缺少 Microsoft Visual C++ 运行库（%1），请先安装").arg(QLatin1String(c.named)));
        else
            EXPECT_EQ(missing, std::nullopt);
    }
    // A folder by the file's name is no library.
    QTemporaryDir system;
    for (const QString& file : runtime_files()) QDir(system.path()).mkdir(file);
    EXPECT_EQ(missing_runtime(system.path()),
              QStringLiteral("缺少 Microsoft Visual C++ 运行库（vcruntime140.dll），请先安装"));
}

// Windows (and Wine) ship the runtime in the system folder; elsewhere there
// is no system folder and nothing to miss.
TEST(StartChecks, TheSystemFolderOfThisMachinePasses) {
    const PathTable paths = make_path_table(QDir::tempPath());
    EXPECT_EQ(paths.system_dir.isEmpty(), !on_windows());
    EXPECT_EQ(missing_runtime(paths.system_dir), std::nullopt);
}

TEST(StartChecks, AStartWithoutTheRuntimeIsRefusedWithTheFilesName) {
    Supervised s;
    s.install(LINGERS);
    QTemporaryDir system;
    s.dir.context.paths.system_dir = system.path();
    for (const QString& file : {QStringLiteral("vcruntime140.dll"), QStringLiteral("vcruntime140_1.dll")}) {
        QFile dll(QDir(system.path()).filePath(file));
        ASSERT_TRUE(dll.open(QIODevice::WriteOnly));
    }
    const QString refusal = QStringLiteral("无法启动服务器：缺少 Microsoft Visual C++ 运行库（msvcp140.dll），请先安装");
    s.start();
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].kind, Kind::Error);
    EXPECT_EQ(s.boxes()[0].text, refusal);
    EXPECT_EQ(s.lines(), QStringList{refusal});
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);

    QFile dll(QDir(system.path()).filePath(QStringLiteral("msvcp140.dll")));
    ASSERT_TRUE(dll.open(QIODevice::WriteOnly));
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    EXPECT_EQ(s.boxes().size(), 1u);
}

// The RCON port is the server's only when RCON is on, which takes an admin password.
TEST(StartChecks, AStartIsRefusedWhileAnotherProgramHoldsTheGamePortOrTheRconPort) {
    Supervised s;
    s.install(LINGERS);
    auto game = std::make_unique<HeldUdpPort>();
    s.set_field(ConfigKey::Port, QString::number(game->port()));
    s.start();
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].kind, Kind::Error);
    EXPECT_EQ(s.boxes()[0].text, taken_text(game->port()));
    EXPECT_EQ(s.lines(), QStringList{taken_text(game->port())});
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);

    game.reset();
    // The next start gets as far as the processes only on a free game port.
    s.set_field(ConfigKey::Port, QString::number(free_udp_port()));
    HeldTcpPort rcon;
    s.set_field(ConfigKey::RconPort, QString::number(rcon.port()));
    s.set_field(ConfigKey::AdminPassword, QStringLiteral("geheim"));
    s.start();
    ASSERT_EQ(s.boxes().size(), 2u);
    EXPECT_EQ(s.boxes()[1].text, taken_text(rcon.port()));
    QTest::qWait(100);
    EXPECT_TRUE(fake_program_runs(s.exe()).empty());

    s.set_field(ConfigKey::AdminPassword, QString());
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    EXPECT_EQ(s.boxes().size(), 2u);
    EXPECT_EQ(s.supervisor->state(), ServerState::Loading);
}

// The server of this folder holds its own ports: found running, it is taken
// over before any port is looked at.
TEST(StartChecks, AServerOfThisFolderThatRunsIsTakenOverNotReportedAsHoldingThePort) {
    Supervised s;
    s.install(LINGERS);
    HeldUdpPort game;
    s.set_field(ConfigKey::Port, QString::number(game.port()));
    auto outside = platform::ChildProcess::start(QDir::toNativeSeparators(s.exe()).toStdString(), {}, {});
    ASSERT_TRUE(outside.process);
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));

    s.start();  // behind the tool's back
    s.start();  // known to the tool
    ASSERT_EQ(s.boxes().size(), 2u);
    for (const auto& box : s.boxes()) EXPECT_EQ(box.text, QStringLiteral("服务器已在运行中！"));
    EXPECT_FALSE(s.lines().join(u'\n').contains(QStringLiteral("已被其他程序占用")));
    EXPECT_EQ(fake_program_runs(s.exe()).size(), 1u);
}

// Nobody waits for an automatic restart: the log says why it did not start.
// The operator's restart is waited for, and says so in a box as well.
TEST(StartChecks, ARestartThatFindsThePortTakenIsLoggedAndToldOnlyWhenSomeoneWaits) {
    Supervised s;
    s.install({{QStringLiteral("linger_ms"), QStringLiteral("300")}, {QStringLiteral("exit_code"), QStringLiteral("3")}});
    const quint16 port = free_udp_port();
    s.set_field(ConfigKey::Port, QString::number(port));
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    s.clock.advance(1min);  // a long run: a plain crash
    // Held from here, by this test or by a program that named the port meanwhile.
    QUdpSocket game;
    if (!game.bind(QHostAddress::AnyIPv4, port)) {
        ASSERT_EQ(game.error(), QAbstractSocket::AddressInUseError);
    }
    ASSERT_TRUE(s.wait_for_line(QStringLiteral("服务器将在 10 秒后自动重启")));
    s.clock.advance(ServerSupervisor::CRASH_RESTART_DELAY);
    EXPECT_EQ(s.lines().mid(s.lines().size() - 2),
              (QStringList{QStringLiteral("正在自动重启服务器 (第 1 次)"), taken_text(port)}));
    EXPECT_TRUE(s.boxes().empty());
    ASSERT_TRUE(s.wait_for_state(ServerState::Stopped));

    s.restart();
    s.clock.advance(ServerSupervisor::RESTART_DELAY);
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].text, taken_text(port));
    EXPECT_EQ(s.lines().last(), taken_text(port));
    QTest::qWait(100);
    EXPECT_EQ(fake_program_runs(s.exe()).size(), 1u);
}

}  // namespace
