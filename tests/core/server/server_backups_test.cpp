// Backups and restores through the supervisor, with the fake server that
// speaks RCON: the save before a backup of a running server, the backup
// before an update, pruning, and a restore that changes nothing unless it
// can change everything.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThreadPool>

#include "core/app/run_in_background.h"

#include "core/backup/backup_archive.h"
#include "support/qt_print.h"
#include "supervised.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;

const QString SAVED_LINE = QStringLiteral("世界已保存");

struct Backups : Supervised {
    Backups() { write_save(QStringLiteral("TheIsland_WP/TheIsland_WP.ark"), "world one"); }

    void write_save(const QString& relative, const QByteArray& bytes) {
        const QString path = QDir(dir.context.paths.saved_arks_dir).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read_save(const QString& relative) const {
        QFile file(QDir(dir.context.paths.saved_arks_dir).filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Random bytes, which take a backup long enough to act while it runs.
    void write_large_save(int mebibytes) {
        QByteArray noise(mebibytes * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        write_save(QStringLiteral("TheIsland_WP/big.ark"), noise);
    }
    // Set once a backup or restore has reported progress.
    std::shared_ptr<bool> watch_progress() {
        auto progressed = std::make_shared<bool>(false);
        QObject::connect(operations.get(), &ServerOperations::work_progress,
                         [progressed](qint64 done, qint64) { *progressed = *progressed || done > 0; });
        return progressed;
    }
    // The server, started, is killed once a backup of it is being written.
    void crash_during_backup() {
        install_rcon_server({{QStringLiteral("save_leaves"), QStringLiteral("log")}});
        start();
        ASSERT_TRUE(wait_for_fake_runs(exe(), 1));
        const auto progressed = watch_progress();
        operations->backup_now();
        ASSERT_TRUE(run_until([&] { return *progressed; }, 60s, 5ms));
        auto server = platform::ChildProcess::open(*supervisor->server_pid());
        ASSERT_TRUE(server.process);
        server.process->kill();
        ASSERT_TRUE(run_until([&] { return !supervisor->server_pid(); }, 60s, 5ms));
    }
    std::vector<BackupEntry> backups() const { return list_backups(dir.context.paths.backups_dir); }
    bool wait_for_line_starting(const QString& prefix, int count = 1) {
        return run_until([&] { return count_starting_with(prefix) >= count; }, 60s, 5ms);
    }
    qsizetype index_of(const QString& line) const { return dir.log_lines.indexOf(line); }
    // What the status line shows while each of the server's boxes is open:
    // the last state it was told.
    std::vector<ServerState> states_at_boxes;
    void watch_states_at_boxes() {
        auto shown = std::make_shared<ServerState>(supervisor->state());
        QObject::connect(supervisor.get(), &ServerSupervisor::state_changed,
                         [shown](ServerState state) { *shown = state; });
        QObject::connect(supervisor.get(), &ServerSupervisor::notice,
                         [this, shown](const Notice&) { states_at_boxes.push_back(*shown); });
    }
};

TEST(ServerBackups, ARunningServerSavesBeforeItsWorldsAreWritten) {
    Backups b;
    b.install_rcon_server({{QStringLiteral("save_leaves"), QStringLiteral("log")}});
    b.start();
    ASSERT_TRUE(wait_for_fake_runs(b.exe(), 1));
    std::vector<ServerState> states;
    QObject::connect(b.supervisor.get(), &ServerSupervisor::state_changed,
                     [&](ServerState state) { states.push_back(state); });
    b.lines().clear();

    b.operations->backup_now();
    ASSERT_TRUE(b.wait_for_line_starting(QStringLiteral("备份完成：")));
    EXPECT_EQ(fake_server_commands(b.exe()), QStringList{QStringLiteral("SaveWorld")});
    // Not yet told ready when the backup began (its console's answers come on the clock).
    EXPECT_EQ(states, (std::vector<ServerState>{ServerState::Saving, ServerState::BackingUp, ServerState::Loading}));
    EXPECT_LT(b.index_of(SAVED_LINE), b.index_of(QStringLiteral("正在备份存档（手动）...")));
    ASSERT_EQ(b.backups().size(), 1u);
    EXPECT_EQ(b.backups()[0].kind, BackupKind::Manual);
    EXPECT_TRUE(b.lines().last().startsWith(QStringLiteral("备份完成：%1 (").arg(b.backups()[0].file_name)))
        << b.lines().last().toStdString();
    EXPECT_TRUE(b.supervisor->server_pid().has_value());
}

TEST(ServerBackups, AStoppedServerIsBackedUpAsItIsAndTheOldestBeyondTheKeptAreDeleted) {
    Backups b;
    b.set_field(ConfigKey::BackupKeepCount, QStringLiteral("2"));
    for (int i = 1; i <= 3; ++i) {
        b.operations->backup_now();
        ASSERT_TRUE(b.wait_for_line_starting(QStringLiteral("备份完成："), i));
        b.clock.advance(1s);  // a name of its own second
    }
    EXPECT_EQ(b.count_starting_with(QStringLiteral("正在保存世界")), 0);
    EXPECT_EQ(b.count_starting_with(QStringLiteral("已删除旧备份：")), 1);
    EXPECT_EQ(b.backups().size(), 2u);
    EXPECT_EQ(b.supervisor->state(), ServerState::Stopped);
}

TEST(ServerBackups, AnUpdateBacksUpFirstAndAFailedBackupCancelsIt) {
    {
        Backups b;
        install_fake_program(b.dir.context.paths.steamcmd_exe, {{QStringLiteral("manifest"), QStringLiteral("4,0,0")}});
        b.install({});  // the server program steamcmd is to leave
        b.update();
        ASSERT_TRUE(b.run_until([&] { return b.lines().contains(QStringLiteral("服务器下载/更新完成")); }, 5min));
        EXPECT_LT(b.index_of(QStringLiteral("正在备份存档（更新前）...")), b.index_of(QStringLiteral("开始下载/更新服务器...")));
        ASSERT_EQ(b.backups().size(), 1u);
        EXPECT_EQ(b.backups()[0].kind, BackupKind::Update);
        remove_fake_program(b.dir.context.paths.steamcmd_exe);
    }
    // A file where the backups folder should be: no backup can be written.
    Backups b;
    install_fake_program(b.dir.context.paths.steamcmd_exe, {{QStringLiteral("manifest"), QStringLiteral("4,0,0")}});
    b.dir.write(QStringLiteral("backups"), "in the way");
    b.update();
    ASSERT_TRUE(b.wait_for_line_starting(QStringLiteral("备份失败：")));
    ASSERT_TRUE(b.run_until([&] { return b.lines().contains(QStringLiteral("更新前备份失败，已取消更新")); }, 10s));
    EXPECT_TRUE(fake_program_runs(b.dir.context.paths.steamcmd_exe).empty());
    EXPECT_EQ(b.supervisor->state(), ServerState::Stopped);
    ASSERT_FALSE(b.boxes().empty());
    EXPECT_EQ(b.boxes().back().kind, Kind::Error);
    remove_fake_program(b.dir.context.paths.steamcmd_exe);
}

TEST(ServerBackups, AScheduledRestartBacksUpBetweenTheStopAndTheStartWhenAsked) {
    Backups b;
    b.set_field(ConfigKey::BackupBeforeRestart, QStringLiteral("true"));
    b.install_rcon_server({{QStringLiteral("save_leaves"), QStringLiteral("log")}});
    b.start();
    ASSERT_TRUE(wait_for_fake_runs(b.exe(), 1));
    b.operations->restart_for_maintenance(false);
    ASSERT_TRUE(b.run_until([&] { return fake_program_runs(b.exe()).size() == 2 &&
                                         b.supervisor->state() == ServerState::Running; }, 5min));
    const qsizetype stopped = b.index_of(QStringLiteral("服务器已停止"));
    const qsizetype backing_up = b.index_of(QStringLiteral("正在备份存档（定时）..."));
    const qsizetype restarting = b.index_of(QStringLiteral("正在重启服务器..."));
    EXPECT_LT(-1, stopped);
    EXPECT_LT(stopped, backing_up);
    EXPECT_LT(backing_up, restarting);
    // The stop saved the world: the backup needs no save of its own. The
    // server started again is asked whether it is up.
    EXPECT_EQ(fake_server_commands(b.exe()),
              (QStringList{QStringLiteral("SaveWorld"), QStringLiteral("DoExit"), QStringLiteral("ListPlayers")}));
    ASSERT_EQ(b.backups().size(), 1u);
    EXPECT_EQ(b.backups()[0].kind, BackupKind::Schedule);
}

// The tool closing during a backup: the supervisor goes, the backup stops
// soon, reports that come late reach nobody, and no part file stays.
TEST(ServerBackups, ASupervisorThatGoesDuringABackupCancelsIt) {
    Backups b;
    b.write_large_save(32);
    const auto progressed = b.watch_progress();
    b.operations->backup_now();
    ASSERT_TRUE(QTest::qWaitFor([&] { return *progressed; }, 20000));
    b.close_tool();
    background_threads().waitForDone();
    QTest::qWait(50);  // the reports posted meanwhile
    const QStringList left = QDir(b.dir.context.paths.backups_dir).entryList(QDir::Files);
    EXPECT_TRUE(left.filter(QStringLiteral(".part")).isEmpty()) << left.join(u' ').toStdString();
}

TEST(ServerRestore, AsksBacksUpTheCurrentSavesAndPutsTheBackupsInPlace) {
    Backups b;
    b.operations->backup_now();
    ASSERT_TRUE(b.wait_for_line_starting(QStringLiteral("备份完成：")));
    const QString zip = b.backups()[0].file_path;
    b.clock.advance(1s);
    b.write_save(QStringLiteral("TheIsland_WP/TheIsland_WP.ark"), "world two");

    // Answered no: nothing happens.
    b.boxes().clear();
    b.restore(zip);
    ASSERT_EQ(b.boxes().size(), 1u);
    EXPECT_EQ(b.boxes()[0].kind, Kind::Question);
    EXPECT_EQ(b.boxes()[0].text,
              QStringLiteral("确定要用 %1 恢复存档吗？当前存档会先备份。").arg(QFileInfo(zip).fileName()));
    EXPECT_EQ(b.supervisor->state(), ServerState::Stopped);

    b.dir.boxes.answers = {true};
    b.restore(zip);
    ASSERT_TRUE(b.run_until([&] { return b.boxes().size() == 3; }, 60s, 5ms));
    EXPECT_EQ(b.boxes()[2].kind, Kind::Information);
    EXPECT_EQ(b.read_save(QStringLiteral("TheIsland_WP/TheIsland_WP.ark")), QByteArray("world one"));
    ASSERT_EQ(b.backups().size(), 2u);
    EXPECT_EQ(b.backups()[0].kind, BackupKind::Restore);
    EXPECT_EQ(b.supervisor->state(), ServerState::Stopped);
}

// With 保留备份数 at its limit, the backup of the current saves made before a
// restore must not prune the zip the restore is about to read.
TEST(ServerRestore, RestoringTheOldestBackupAtTheLimitKeepsIt) {
    Backups b;
    b.set_field(ConfigKey::BackupKeepCount, QStringLiteral("2"));
    for (int i = 1; i <= 2; ++i) {
        b.operations->backup_now();
        ASSERT_TRUE(b.wait_for_line_starting(QStringLiteral("备份完成："), i));
        b.clock.advance(1s);
    }
    const BackupEntry oldest = b.backups().back();
    b.write_save(QStringLiteral("TheIsland_WP/TheIsland_WP.ark"), "world two");

    b.dir.boxes.answers = {true};
    b.restore(oldest.file_path);
    ASSERT_TRUE(b.run_until([&] { return b.boxes().size() == 2; }, 60s, 5ms));
    EXPECT_EQ(b.boxes()[1].kind, Kind::Information) << b.boxes()[1].text.toStdString();
    EXPECT_TRUE(b.lines().contains(QStringLiteral("已从 %1 恢复存档").arg(oldest.file_name)));
    EXPECT_EQ(b.read_save(QStringLiteral("TheIsland_WP/TheIsland_WP.ark")), QByteArray("world one"));
    EXPECT_TRUE(QFileInfo::exists(oldest.file_path));
    EXPECT_EQ(b.count_starting_with(QStringLiteral("已删除旧备份：")), 0);
}

// Backups made by hand are not pruned to make room for automatic ones (a
// failing update writes one every hour).
TEST(ServerBackups, AutomaticBackupsDoNotPruneBackupsMadeByHand) {
    Backups b;
    b.set_field(ConfigKey::BackupKeepCount, QStringLiteral("1"));
    b.operations->backup_now();
    ASSERT_TRUE(b.wait_for_line_starting(QStringLiteral("备份完成：")));
    b.clock.advance(1s);
    install_fake_program(b.dir.context.paths.steamcmd_exe, {{QStringLiteral("manifest"), QStringLiteral("4,0,0")}});
    b.install({});
    b.update();
    ASSERT_TRUE(b.run_until([&] { return b.lines().contains(QStringLiteral("服务器下载/更新完成")); }, 5min));
    remove_fake_program(b.dir.context.paths.steamcmd_exe);
    ASSERT_EQ(b.backups().size(), 2u);
    EXPECT_EQ(b.backups()[0].kind, BackupKind::Update);
    EXPECT_EQ(b.backups()[1].kind, BackupKind::Manual);

    b.clock.advance(1s);
    b.operations->backup_now();
    ASSERT_TRUE(b.wait_for_line_starting(QStringLiteral("备份完成："), 3));
    ASSERT_EQ(b.backups().size(), 1u);
    EXPECT_EQ(b.backups()[0].kind, BackupKind::Manual);
}

// A server that crashes while its worlds are written: the backup goes on, and
// nothing starts beside its unfinished zip.
TEST(ServerBackups, ACrashDuringABackupLeavesTheBackupTheOnlyOperation) {
    Backups b;
    b.write_large_save(96);
    b.set_field(ConfigKey::AutoRestartOnCrash, QStringLiteral("false"));
    ASSERT_NO_FATAL_FAILURE(b.crash_during_backup());
    ASSERT_TRUE(b.supervisor->backup_running());

    b.boxes().clear();
    b.operations->backup_now();
    b.update();
    b.start();
    std::vector<QString> texts;
    for (const auto& box : b.boxes()) texts.push_back(box.text);
    EXPECT_EQ(texts, (std::vector<QString>{QStringLiteral("正在备份，请等待备份完成后再备份。"),
                                           QStringLiteral("正在备份，请等待备份完成后再更新。"),
                                           QStringLiteral("正在备份，请等待备份完成后再启动。")}));
    ASSERT_TRUE(b.wait_for_line_starting(QStringLiteral("备份完成：")));
    EXPECT_EQ(b.supervisor->state(), ServerState::Stopped);
    EXPECT_EQ(fake_program_runs(b.exe()).size(), 1u);
}

// With automatic restarts on, the restart after a crash during a backup waits
// for the zip; a stop meanwhile calls it off.
TEST(ServerBackups, ACrashDuringABackupRestartsTheServerOnceTheBackupIsDone) {
    for (const bool stop_meanwhile : {false, true}) {
        Backups b;
        b.write_large_save(96);
        ASSERT_NO_FATAL_FAILURE(b.crash_during_backup());
        EXPECT_TRUE(b.lines().contains(QStringLiteral("服务器将在 10 秒后自动重启")));
        EXPECT_EQ(b.supervisor->state(), ServerState::BackingUp);
        if (stop_meanwhile) b.operations->stop();

        ASSERT_TRUE(b.wait_for_line_starting(QStringLiteral("备份完成：")));
        // Time enough for the restart's delay, had it been called off or not.
        b.run_until([] { return false; }, ServerSupervisor::CRASH_RESTART_DELAY + 2s, 50ms);
        if (stop_meanwhile) {
            EXPECT_TRUE(b.lines().contains(QStringLiteral("已取消自动重启")));
            EXPECT_EQ(b.supervisor->state(), ServerState::Stopped);
            EXPECT_EQ(fake_program_runs(b.exe()).size(), 1u);
        } else {
            EXPECT_GT(b.index_of(QStringLiteral("正在自动重启服务器 (第 1 次)")),
                      b.dir.log_lines.indexOf(QRegularExpression(QStringLiteral("^备份完成：.*"))));
            EXPECT_TRUE(wait_for_fake_runs(b.exe(), 2));
            EXPECT_EQ(b.supervisor->state(), ServerState::Loading);
        }
    }
}

// Closing while a scheduled restart backs up between its stop and its start.
TEST(ServerBackups, ClosingDuringTheBackupOfAScheduledRestartSaysTheServerStaysStopped) {
    Backups b;
    b.write_large_save(32);
    b.set_field(ConfigKey::BackupBeforeRestart, QStringLiteral("true"));
    b.install_rcon_server({{QStringLiteral("save_leaves"), QStringLiteral("log")}});
    b.start();
    ASSERT_TRUE(wait_for_fake_runs(b.exe(), 1));
    const auto progressed = b.watch_progress();
    b.operations->restart_for_maintenance(false);
    ASSERT_TRUE(b.run_until([&] { return *progressed; }, 60s, 5ms));

    b.dir.boxes.answers = {true};
    EXPECT_EQ(b.close(), CloseAnswer::Close);
    ASSERT_EQ(b.boxes().size(), 1u);
    EXPECT_EQ(b.boxes()[0].text,
              QStringLiteral("正在备份存档，之后将重启服务器。关闭 Quorvane 会中断这次备份（不会留下不完整的备份文件）"
                             "并取消这次重启，服务器将保持停止。确定要关闭吗？"));
    b.close_tool();
    background_threads().waitForDone();
    QTest::qWait(50);
    EXPECT_EQ(fake_program_runs(b.exe()).size(), 1u);
}

// However a restore ends, its box says so over a server shown as stopped; a
// restore whose current saves cannot be backed up first changes nothing.
TEST(ServerRestore, EachOutcomeIsToldInABoxOverAStoppedServer) {
    enum class Zip { Good, CutShort, GoodButNoBackupPossible };
    struct Case {
        const char* name;
        Zip zip;
        Kind kind;
        QString text;  // %1: the zip's name
        QString line;
        QByteArray save_after;
    };
    const QString broken = QStringLiteral("备份文件已损坏：不是完整的 zip 文件");
    const QString no_backup = QStringLiteral("无法备份当前存档，已取消恢复");
    const Case cases[] = {
        {"restored", Zip::Good, Kind::Information, QStringLiteral("已从 %1 恢复存档。"),
         QStringLiteral("已从 %1 恢复存档"), "world one"},
        {"a damaged zip", Zip::CutShort, Kind::Error, QStringLiteral("无法恢复 %1：\n") + broken,
         QStringLiteral("恢复失败：") + broken, "world two"},
        {"the current saves cannot be backed up", Zip::GoodButNoBackupPossible, Kind::Error, no_backup, no_backup,
         "world two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Backups b;
        // The zip lies outside the backups folder, which may then be blocked.
        const BackupResult made =
            create_backup(b.dir.context.paths, BackupKind::Manual, QDateTime::currentDateTime());
        ASSERT_TRUE(made.ok()) << made.error.toStdString();
        const QString zip = b.dir.path(QStringLiteral("别处的 备份.zip"));
        ASSERT_TRUE(QFile::rename(made.file_path, zip));
        if (c.zip == Zip::CutShort) {
            ASSERT_TRUE(QFile::resize(zip, QFileInfo(zip).size() / 2));
        }
        if (c.zip == Zip::GoodButNoBackupPossible) {
            ASSERT_TRUE(QDir(b.dir.context.paths.backups_dir).removeRecursively());
            b.dir.write(QStringLiteral("backups"), "in the way");
        }
        b.write_save(QStringLiteral("TheIsland_WP/TheIsland_WP.ark"), "world two");
        b.watch_states_at_boxes();

        b.dir.boxes.answers = {true};
        b.restore(zip);
        ASSERT_TRUE(b.run_until([&] { return b.boxes().size() == 2; }, 60s, 5ms));
        const QString name = QFileInfo(zip).fileName();
        EXPECT_EQ(b.boxes()[1].kind, c.kind);
        EXPECT_EQ(b.boxes()[1].text, QString(c.text).replace(QStringLiteral("%1"), name));
        EXPECT_TRUE(b.lines().contains(QString(c.line).replace(QStringLiteral("%1"), name)))
            << b.lines().join(u'\n').toStdString();
        EXPECT_EQ(b.states_at_boxes, std::vector<ServerState>{ServerState::Stopped});
        EXPECT_EQ(b.read_save(QStringLiteral("TheIsland_WP/TheIsland_WP.ark")), c.save_after);
        ASSERT_TRUE(b.run_until([&] { return !b.supervisor->operation(); }, 10s));
        EXPECT_EQ(b.supervisor->state(), ServerState::Stopped);
    }
}

TEST(ServerRestore, IsRefusedWhileTheServerRunsAndForADamagedZip) {
    Backups b;
    QDir().mkpath(b.dir.context.paths.backups_dir);
    const QString damaged = QDir(b.dir.context.paths.backups_dir).filePath(QStringLiteral("20261215-040000_manual.zip"));
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("PK\x03\x04 this is not a whole zip", 30));
    file.close();

    b.dir.boxes.answers = {true};
    b.restore(damaged);
    ASSERT_TRUE(b.run_until([&] { return b.boxes().size() == 2; }, 60s, 5ms));
    EXPECT_EQ(b.boxes()[1].kind, Kind::Error);
    EXPECT_EQ(b.read_save(QStringLiteral("TheIsland_WP/TheIsland_WP.ark")), QByteArray("world one"));
    EXPECT_EQ(b.backups().size(), 1u);  // no backup of the current saves was needed
    EXPECT_EQ(b.supervisor->state(), ServerState::Stopped);

    b.install({{QStringLiteral("linger_ms"), QStringLiteral("-1")}});
    b.start();
    b.boxes().clear();
    b.restore(damaged);
    ASSERT_EQ(b.boxes().size(), 1u);
    EXPECT_EQ(b.boxes()[0].kind, Kind::Warning);
    EXPECT_EQ(b.boxes()[0].text, QStringLiteral("服务器正在运行，请先停止服务器再恢复备份。"));
}

}  // namespace
