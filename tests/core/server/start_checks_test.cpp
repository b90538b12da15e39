#include "core/server/start_checks.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

#include "support/qt_print.h"
#include "support/system_kind.h"
#include "supervised.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;

const QMap<QString, QString> LINGERS = {{QStringLiteral("linger_ms"), QStringLiteral("-1")}};

QString taken_text(int port) { return QStringLiteral("无法启动服务器：端口 %1 已被其他程序占用").arg(port); }

// A UDP port held by this test as another program would hold it; unless
// given, the system picks a free one.
struct HeldUdpPort {
    explicit HeldUdpPort(const QHostAddress& address = QHostAddress::AnyIPv4,
                         QAbstractSocket::BindMode mode = QAbstractSocket::DefaultForPlatform, quint16 port = 0) {
        EXPECT_TRUE(socket.bind(address, port, mode)) << socket.errorString().toStdString();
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

// The check binds every address: a port held on one of them only is taken
// as much as one held on all, however the holder bound it.
TEST(StartChecks, APortAnotherProgramHoldsIsTakenOnWhicheverAddressAndFreeOnceLetGo) {
    using Mode = QAbstractSocket::BindMode;
    const std::pair<QHostAddress, Mode> udp_holders[] = {
        {QHostAddress(QHostAddress::LocalHost), QAbstractSocket::DefaultForPlatform},
        {QHostAddress(QHostAddress::AnyIPv4), QAbstractSocket::DefaultForPlatform},
        {QHostAddress(QHostAddress::AnyIPv4), QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint},
        {QHostAddress(QHostAddress::LocalHost), QAbstractSocket::DontShareAddress},
    };
    for (const auto& [address, mode] : udp_holders) {
        SCOPED_TRACE(address.toString().toStdString() + " mode " + std::to_string(mode.toInt()));
        int port = 0;
        {
            HeldUdpPort held(address, mode);
            port = held.port();
            EXPECT_EQ(taken_port(port, 0), QStringLiteral("端口 %1 已被其他程序占用").arg(port));
            // The same number over TCP is another port.
            EXPECT_EQ(taken_port(0, port), std::nullopt);
        }
        EXPECT_EQ(taken_port(port, 0), std::nullopt);
    }
    for (const QHostAddress& address : {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::AnyIPv4)}) {
        SCOPED_TRACE(address.toString().toStdString());
        int port = 0;
        {
            HeldTcpPort held(address);
            port = held.port();
            EXPECT_EQ(taken_port(0, port), QStringLiteral("端口 %1 已被其他程序占用").arg(port));
            EXPECT_EQ(taken_port(port, 0), std::nullopt);
        }
        EXPECT_EQ(taken_port(0, port), std::nullopt);
    }
}

// A server that has just stopped leaves its closed connections waiting
// (TIME_WAIT) on its RCON port for a while; they must not keep the next start off.
TEST(StartChecks, ConnectionsLeftWaitingOnAClosedPortDoNotCount) {
    if (on_windows())
        GTEST_SKIP() << "the waiting connections keep a port on POSIX only without SO_REUSEADDR, which this covers";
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
        ASSERT_TRUE(client.state() == QAbstractSocket::UnconnectedState || client.waitForDisconnected(5000));
    }
    EXPECT_EQ(taken_port(0, port), std::nullopt);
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
    s.set_field("port", QString::number(game->port()));
    s.start();
    ASSERT_EQ(s.boxes().size(), 1u);
    EXPECT_EQ(s.boxes()[0].kind, Kind::Error);
    EXPECT_EQ(s.boxes()[0].text, taken_text(game->port()));
    EXPECT_EQ(s.lines(), QStringList{taken_text(game->port())});
    EXPECT_EQ(s.supervisor->state(), ServerState::Stopped);

    game.reset();
    HeldTcpPort rcon;
    s.set_field("rcon_port", QString::number(rcon.port()));
    s.set_field("admin_password", QStringLiteral("geheim"));
    s.start();
    ASSERT_EQ(s.boxes().size(), 2u);
    EXPECT_EQ(s.boxes()[1].text, taken_text(rcon.port()));
    QTest::qWait(100);
    EXPECT_TRUE(fake_program_runs(s.exe()).empty());

    s.set_field("admin_password", QString());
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
    s.set_field("port", QString::number(game.port()));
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
    const quint16 port = static_cast<quint16>(HeldUdpPort().port());
    s.set_field("port", QString::number(port));
    s.start();
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    s.clock.advance(1min);  // a long run: a plain crash
    HeldUdpPort game(QHostAddress::AnyIPv4, QAbstractSocket::DefaultForPlatform, port);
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
