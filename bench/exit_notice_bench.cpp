// How soon the tool notices that the server has ended. The fake server
// lingers 200 ms and exits; the figures are medians over several rounds, each
// from the same start:
//   exit_line_ns       start to the exit line on the UI thread (the tool)
//   process_exit_ns    start to the platform's own notice of the end, on the
//                      waiting thread (the reference: the end itself)
//
// Usage: exit_notice_bench FAKE_PROGRAM
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "core/app/app_context.h"
#include "core/config/config_store.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "platform/child_process.h"

namespace {

constexpr int ROUNDS = 7;

void install_fake(const QString& fake, const QString& target) {
    QDir().mkpath(QFileInfo(target).path());
    QFile::remove(target);
    if (!QFile::copy(fake, target)) qFatal("cannot copy the fake program");
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner);
    QFile behaviour(target + QStringLiteral(".behaviour"));
    if (!behaviour.open(QIODevice::WriteOnly)) qFatal("cannot write the behaviour");
    behaviour.write("linger_ms=200\n");
}

// Start to the exit line, through the supervisor and the UI thread's event loop.
qint64 through_the_tool(AppContext& context, ConfigStore& store) {
    ServerSupervisor supervisor(context, store);
    SteamcmdLock steamcmd;
    ServerOperations operations(context, store, supervisor, steamcmd);
    QElapsedTimer since_start;
    bool seen = false;
    qint64 at = 0;
    context.log.attach([&](const QString& line) {
        if (!seen && line.startsWith(QStringLiteral("服务器进程已退出"))) {
            at = since_start.nsecsElapsed();
            seen = true;
        }
    });
    since_start.start();
    operations.start();
    while (!seen) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    context.log.attach({});
    return at;
}

// Start to the end as the platform sees it on its own waiting thread.
qint64 the_exit_itself(const PathTable& paths) {
    QElapsedTimer since_start;
    std::atomic<qint64> at{0};
    since_start.start();
    auto started = platform::ChildProcess::start(QDir::toNativeSeparators(paths.server_exe).toStdString(), {},
                                                 paths.server_working_dir.toStdString());
    if (!started.process) qFatal("cannot start the fake server");
    {
        platform::ExitWatch watch(std::move(started.process), [&](int) { at = since_start.nsecsElapsed(); });
        while (at == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return at;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: exit_notice_bench FAKE_PROGRAM\n");
        return 2;
    }
    QTemporaryDir temp;
    AppContext context;
    context.paths = make_path_table(temp.path());
    install_fake(QString::fromLocal8Bit(argv[1]), context.paths.server_exe);
    QDir().mkpath(context.paths.server_working_dir);
    ConfigStore store(context.paths.config_file);
    store.set_text(ConfigKey::AutoRestartOnCrash, QStringLiteral("false"));

    std::vector<qint64> tool, reference;
    for (int round = 0; round < ROUNDS; ++round) {
        tool.push_back(through_the_tool(context, store));
        reference.push_back(the_exit_itself(context.paths));
    }
    std::printf("exit_line_ns %lld\n", static_cast<long long>(median(tool)));
    std::printf("process_exit_ns %lld\n", static_cast<long long>(median(reference)));
    return 0;
}
