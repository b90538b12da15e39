#pragma once

#include <QDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include "core/config/config_store.h"
#include "core/server/server_console.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "platform/child_process.h"
#include "platform/process_search.h"
#include "support/fake_program.h"
#include "support/manual_clock.h"
#include "support/temp_app_dir.h"
#include "ui/server_requests.h"
#include "ui/show_notice.h"

// A supervisor over a temporary application folder whose server is the fake
// program, with a clock the test moves. The operator's requests go as the
// window makes them (its questions answered by the test's boxes), and the
// server's notices show in those boxes.
using namespace std::chrono_literals;

struct Supervised {
    using ms = std::chrono::milliseconds;

    Supervised() {
        dir.context.clock = &clock;
        store = std::make_unique<ConfigStore>(dir.context.paths.config_file);
        reopen();
    }
    ~Supervised() {
        close_tool();
        // Whatever still runs from this folder ends with the test.
        for (const auto pid : platform::find_processes(QDir::toNativeSeparators(exe()).toStdString())) {
            if (auto opened = platform::ChildProcess::open(pid); opened.process) {
                opened.process->kill();
                opened.process->wait_for(10s);
            }
        }
    }

    // The tool closes: its parts go, the processes they started run on.
    void close_tool() {
        console.reset();
        operations.reset();
        supervisor.reset();
    }
    // The tool starts again on the same folder (with the store as it is now).
    void reopen() {
        close_tool();
        supervisor = std::make_unique<ServerSupervisor>(dir.context, *store);
        operations = std::make_unique<ServerOperations>(dir.context, *store, *supervisor, steamcmd);
        console = std::make_unique<ServerConsole>(dir.context, *supervisor);
        QObject::connect(supervisor.get(), &ServerSupervisor::notice,
                         [this](const Notice& notice) { show_notice(dir.boxes, notice); });
    }

    const QString& exe() const { return dir.context.paths.server_exe; }
    // "启动", "重启", "下载/更新", "恢复所选备份" and closing, as pressed in the window.
    void start() { request_start(dir.boxes, *operations, *store); }
    void restart() { request_restart(dir.boxes, *operations, *store); }
    void update() { request_update(dir.boxes, *operations, *supervisor); }
    void restore(const QString& zip_path) { request_restore(dir.boxes, *operations, zip_path); }
    CloseAnswer close() { return ask_before_close(dir.boxes, *supervisor); }
    void install(const QMap<QString, QString>& behaviour) { install_fake_program(exe(), behaviour); }
    // The fake server that speaks RCON, reachable with `password` on a free port.
    void install_rcon_server(const QMap<QString, QString>& behaviour, const QString& password = QStringLiteral("admin pw")) {
        install_fake_server(exe(), behaviour);
        set_field(ConfigKey::RconPort, QString::number(free_tcp_port()));
        set_field(ConfigKey::AdminPassword, password);
    }
    QStringList& lines() { return dir.log_lines; }
    std::vector<RecordingMessageBoxes::Box>& boxes() { return dir.boxes.shown; }
    int count_starting_with(const QString& prefix) {
        return static_cast<int>(std::count_if(lines().begin(), lines().end(),
                                              [&](const QString& line) { return line.startsWith(prefix); }));
    }
    bool wait_for_line(const QString& line, int count = 1) {
        return QTest::qWaitFor([&] { return lines().count(line) >= count; }, 20000);
    }
    bool wait_for_state(ServerState state) {
        return QTest::qWaitFor([&] { return supervisor->state() == state; }, 20000);
    }
    void set_field(ConfigKey key, const QString& value) { store->set_text(key, value); }
    // The clock moves on as time would pass, until `done` or `limit`.
    template <typename Done>
    bool run_until(Done done, ms limit = ms(10 * 60'000), ms step = ms(20)) {
        return clock.run_until(done, limit, step);
    }
    QString started_line() const {
        return QStringLiteral("服务器进程已启动 (PID: %1)").arg(*supervisor->server_pid());
    }

    TempAppDir dir;
    ManualClock clock;
    SteamcmdLock steamcmd;
    std::unique_ptr<ConfigStore> store;
    std::unique_ptr<ServerSupervisor> supervisor;
    std::unique_ptr<ServerOperations> operations;
    std::unique_ptr<ServerConsole> console;
};

// Started, answering on its RCON port and so ready for players.
inline void start_server(Supervised& s, const QMap<QString, QString>& behaviour) {
    s.install_rcon_server(behaviour);
    s.start();
    ASSERT_EQ(s.supervisor->state(), ServerState::Loading);
    ASSERT_TRUE(wait_for_fake_runs(s.exe(), 1));
    ASSERT_TRUE(s.run_until([&] { return s.supervisor->state() == ServerState::Running; }, 60s));
    // The commands that told it ready are not the test's.
    QFile::remove(s.exe() + QStringLiteral(".rcon"));
}
