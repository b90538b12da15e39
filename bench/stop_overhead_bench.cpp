// What a graceful stop costs beyond the server's own work. The fake server
// takes 500 ms to save and 200 ms to exit after DoExit; the figures are
// medians over several rounds:
//   tool_stop_ns       the press of "停止" to the process's end, through the
//                      supervisor, the RCON client and the save confirmation
//   direct_stop_ns     the same exchange by hand (log in, SaveWorld, wait for
//                      the answer, DoExit, wait for the end): the reference
//
// Usage: stop_overhead_bench FAKE_SERVER
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "core/app/app_context.h"
#include "core/config/config_store.h"
#include "core/rcon/rcon_packet.h"
#include "core/server/launch_command.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "platform/child_process.h"

namespace {

constexpr int ROUNDS = 5;
// Both runs get it through their settings, and by_hand also sends it in its own login packet, so
// the two uses have to agree.
const QString PASSWORD = QStringLiteral("bench password");

// Puts the fake server where the path table expects the real one, so both ways of stopping start
// the same executable. QFile::copy does not overwrite, hence the removal first. The timings go
// into a ".behaviour" file beside the copy.
void install_fake(const QString& fake, const QString& target) {
    QDir().mkpath(QFileInfo(target).path());
    QFile::remove(target);
    QFile::remove(target + QStringLiteral(".record"));
    if (!QFile::copy(fake, target)) qFatal("cannot copy the fake server");
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner);
    QFile behaviour(target + QStringLiteral(".behaviour"));
    if (!behaviour.open(QIODevice::WriteOnly)) qFatal("cannot write the behaviour");
    behaviour.write("save_ms=500\nsave_leaves=log\nexit_ms=200\n");
}

// Port 0 lets the system pick an unused port. The listener closes on return, which leaves the
// number for the fake server to bind.
quint16 free_port() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) qFatal("no free port");
    return server.serverPort();
}

// The fake records its start once its RCON port is open.
void wait_until_listening(const QString& exe) {
    // The record file's existence is the only signal, so callers delete the previous one before
    // they start the server. Events are handled in slices of up to 5 ms, which keeps Qt-driven
    // work going during the wait.
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(exe + QStringLiteral(".record"))) {
        if (waited.elapsed() > 10'000) qFatal("the fake server did not start");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

qint64 through_the_tool(AppContext& context, ConfigStore& store) {
    // The executable is shared by all rounds; a record left by the last run would end the wait
    // below at once.
    QFile::remove(context.paths.server_exe + QStringLiteral(".record"));
    ServerSupervisor supervisor(context, store);
    SteamcmdLock steamcmd;
    ServerOperations operations(context, store, supervisor, steamcmd);
    operations.start();
    wait_until_listening(context.paths.server_exe);
    bool ended = false;
    qint64 at = 0;
    QElapsedTimer since_press;
    // The end of the process is read from the log line that reports it, so the figure includes the
    // tool's own path from the exit to that line. Only the first such line counts.
    context.log.attach([&](const QString& line) {
        if (!ended && line.startsWith(QStringLiteral("服务器进程已退出"))) {
            at = since_press.nsecsElapsed();
            ended = true;
        }
    });
    // Started before stop() is called, so work done inside that call is measured too.
    since_press.start();
    operations.stop();
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The listener refers to locals of this function while the context outlives it, so it is
    // replaced with an empty one before returning.
    context.log.attach({});
    return at;
}

// A blocking exchange of one packet; the reference may block, it has no window.
rcon::Packet exchange(QTcpSocket& socket, const rcon::Packet& request, std::int32_t answer_type) {
    socket.write(rcon::encode(request));
    rcon::PacketReader reader;
    for (;;) {
        // Packets already complete are used up before the socket blocks again. Those of another
        // type or id are skipped: a refused RCON login answers with id -1, which never matches
        // request id 1, so it ends in the fatal message below after 10 s without data.
        while (auto packet = reader.next())
            if (packet->type == answer_type && packet->id == request.id) return *packet;
        if (!socket.waitForReadyRead(10'000)) qFatal("no answer from the fake server");
        reader.feed(socket.readAll());
    }
}

// Launches with the tool's own command builder but without supervisor or operations, leaving the
// stop sequence as the difference between the figures.
qint64 by_hand(const PathTable& paths, const ServerSettings& settings) {
    QFile::remove(paths.server_exe + QStringLiteral(".record"));
    const QStringList command = build_start_cmd(settings, QDir::toNativeSeparators(paths.server_exe));
    std::vector<std::string> arguments;
    for (const QString& argument : command.mid(1)) arguments.push_back(argument.toStdString());
    auto started = platform::ChildProcess::start(command[0].toStdString(), arguments,
                                                 paths.server_working_dir.toStdString());
    if (!started.process) qFatal("cannot start the fake server");
    wait_until_listening(paths.server_exe);

    QElapsedTimer since_press;
    // Zero means "still running" and is what the last loop polls. The clock and this value are
    // declared before the watch, so they outlive its callback.
    std::atomic<qint64> at{0};
    since_press.start();
    platform::ExitWatch watch(std::move(started.process), [&](int) { at = since_press.nsecsElapsed(); });
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, settings.rcon_port.value_or(0));
    if (!socket.waitForConnected(10'000)) qFatal("cannot connect to the fake server");
    exchange(socket, {1, rcon::TYPE_AUTH, PASSWORD.toUtf8()}, rcon::TYPE_AUTH_RESPONSE);
    exchange(socket, {2, rcon::TYPE_EXEC_COMMAND, "SaveWorld"}, rcon::TYPE_RESPONSE_VALUE);
    socket.write(rcon::encode({3, rcon::TYPE_EXEC_COMMAND, "DoExit"}));
    // Pushes DoExit out now instead of at a later turn of the event loop. No answer is awaited, as
    // only the process's end matters from here.
    socket.flush();
    while (at == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return at;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: stop_overhead_bench FAKE_SERVER\n");
        return 2;
    }
    QTemporaryDir temp;
    AppContext context;
    context.paths = make_path_table(temp.path());
    install_fake(QString::fromLocal8Bit(argv[1]), context.paths.server_exe);
    QDir().mkpath(context.paths.server_working_dir);
    ConfigStore store(context.paths.config_file);

    std::vector<qint64> tool, reference;
    // Each round measures both ways in turn, so a slow change in the machine's load falls on both.
    for (int round = 0; round < ROUNDS; ++round) {
        ConfigTexts texts = store.texts();
        texts.set(ConfigKey::AutoRestartOnCrash, QStringLiteral("false"));
        texts.set(ConfigKey::AdminPassword, PASSWORD);
        texts.set(ConfigKey::RconPort, QString::number(free_port()));
        store.set_texts(texts);
        tool.push_back(through_the_tool(context, store));
        // Each launch asks for its own port, two per round. This one goes only to by_hand, through
        // the settings built from these texts; the store keeps the first.
        texts.set(ConfigKey::RconPort, QString::number(free_port()));
        reference.push_back(by_hand(context.paths, ServerSettings(texts)));
    }
    std::printf("tool_stop_ns %lld\n", static_cast<long long>(median(tool)));
    std::printf("direct_stop_ns %lld\n", static_cast<long long>(median(reference)));
    return 0;
}
