// The steps of backups and restores, each on its own: real zips in a
// temporary folder, the save before a backup on the test clock against an
// RCON server scripted inside the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>
#include <optional>

#include "core/server/steps/backup_steps.h"
#include "support/manual_clock.h"
#include "support/qt_print.h"
#include "support/scripted_rcon_server.h"
#include "support/temp_app_dir.h"

namespace {

using namespace std::chrono_literals;

// Relative to the saves folder; write_save, read_save and run_server resolve it there.
const QString MAIN_SAVE = QStringLiteral("TheIsland_WP/TheIsland_WP.ark");
const QString SAVING = QStringLiteral("正在保存世界...");
// Stands for "备份完成：<the zip's name> (<its size>)" in the expected lines.
const QString DONE = QStringLiteral("备份完成：…");

// A server folder with a world, the work a backup or a restore is given, and
// what the step tells while it runs.
struct Archive {
    TempAppDir dir;
    ManualClock clock;
    ScriptedServer server;
    RconClient rcon{clock};
    // How the running server is reached; nothing while none runs.
    std::optional<SaveWorldStep::Target> running;
    // Shared with the step's work, so the flag lasts as long as either side holds it.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    // The (done, total) pairs as they come. A run that reported progress ends with (0, 0), which
    // the tests look for at the back.
    std::vector<std::pair<qint64, qint64>> progress;
    int backups_changed = 0;

    // Declared after the folder, the clock, the server and the connection that steps are built on,
    // so it is destroyed before them.
    std::unique_ptr<Step> step;
    // Unset while the step runs; once it has ended, an empty string means success and anything
    // else is the reason for the failure.
    std::optional<QString> outcome;
    std::vector<ServerActivity> activities;
    // What a refused request named as under way, at each change.
    std::vector<ServerActivity> busy;
    std::vector<Notice> notices;

    // A world exists from the start, which also creates the saves folder; a test without saves has
    // to remove it.
    Archive() { write_save(MAIN_SAVE, "world one"); }

    const PathTable& paths() const { return dir.context.paths; }
    // Creates missing folders first, because QFile does not. The ASSERT macros need a function
    // that returns void, and a failure leaves only this function, not the test that called it.
    static void write(const QString& path, const QByteArray& bytes,
                      QIODevice::OpenMode mode = QIODevice::WriteOnly) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(mode)) << path.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    void write_save(const QString& relative, const QByteArray& bytes) const {
        write(QDir(paths().saved_arks_dir).filePath(relative), bytes);
    }
    // The marker keeps a file that is gone apart from one that is empty.
    QByteArray read_save(const QString& relative) const {
        QFile file(QDir(paths().saved_arks_dir).filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    std::vector<BackupEntry> backups() const { return list_backups(paths().backups_dir); }

    // The server runs; its SaveWorld, unless the test answers otherwise,
    // writes the line that confirms a save.
    void run_server(const QString& password) {
        // An earlier save's line, which confirms nothing.
        write(paths().server_log_file, "[2026.12.15-09.00.00:000][  0]World Save Complete\r\n");
        // The client logs in with this password, so one the server does not accept gives a refused
        // login, and an empty one stands for none set.
        running = SaveWorldStep::Target{server.target(password), paths().server_log_file,
                                        QDir(paths().saved_arks_dir).filePath(MAIN_SAVE)};
        // The line is appended before the answer goes out, so it is in the log by the time the
        // step hears of the save, and the earlier line stays in front of it.
        server.on_command = [this](Session& session, const rcon::Packet& packet) {
            write(paths().server_log_file, "[2026.12.15-10.00.00:000][  1]World Save Complete\r\n",
                  QIODevice::Append);
            session.answer(packet.id, QStringLiteral("World Saved"));
        };
    }

    ArchiveWork work() {
        ArchiveWork work;
        work.paths = paths();
        work.running_server = [this] { return running; };
        // Clock time, well inside the 60 s that run_until_ended allows, so that a save never
        // confirmed can still run out within a test.
        work.save_wait = 30s;
        work.backups_to_keep = [] { return 10; };
        work.cancel = cancel;
        work.progress = [this](qint64 done, qint64 total) { progress.emplace_back(done, total); };
        work.backups_changed = [this] { ++backups_changed; };
        return work;
    }

    void start(std::unique_ptr<Step> made) {
        step = std::move(made);
        // Connected before start(), since a step with nothing to do ends inside it. The slots run
        // at once, so `outcome` can be read as soon as start() returns.
        QObject::connect(step.get(), &Step::ended, [this](const QString& failure) { outcome = failure; });
        QObject::connect(step.get(), &Step::activity_changed, [this](ServerActivity activity) {
            activities.push_back(activity);
            // What the status line reads when it hears of the change.
            EXPECT_EQ(step->activity(), activity);
            busy.push_back(step->busy_with());
        });
        QObject::connect(step.get(), &Step::notice, [this](const Notice& notice) { notices.push_back(notice); });
        step->start();
    }

    // Real time for the socket, the files and the zip, the clock in small
    // steps; `meanwhile` runs at each of them.
    bool run_until_ended(const std::function<void()>& meanwhile = {}) {
        // Up to 1201 rounds of 50 ms clock time and about 5 ms real time. Waiting before advancing
        // lets sockets and files get on with their work before a time limit comes nearer.
        // `meanwhile` first runs straight after start(), before any wait.
        for (std::chrono::milliseconds passed{0}; passed <= 60s && !outcome; passed += 50ms) {
            if (meanwhile) meanwhile();
            QTest::qWait(5);
            clock.advance(50ms);
        }
        return outcome.has_value();
    }

    // The log, with the line of a finished backup written as DONE once it
    // names the zip that is there.
    QStringList lines() const {
        QStringList lines = dir.log_lines;
        // The zip's name is not known beforehand, so it is taken from the folder. Only a single
        // backup gives a clear name; otherwise the line stays as logged and the comparison with
        // DONE fails.
        const auto made = backups();
        for (QString& line : lines)
            if (made.size() == 1 && line.startsWith(QStringLiteral("备份完成：%1 (").arg(made[0].file_name)))
                line = DONE;
        return lines;
    }
};

TEST(BackupStep, SavesARunningServerFirstAndWritesTheZipWhateverTheSaveCameTo) {
    enum class Server { Stopped, Saves, RefusesTheLogin, WithoutPassword, EndsDuringTheSave, EndsDuringTheZip };
    struct Case {
        const char* name;
        Server server;
        BackupKind kind;
        QStringList lines;
        std::vector<ServerActivity> activities;
        // Commands that got past the login, so a refused login counts as 0.
        int save_commands;
    };
    const auto backing_up = [](BackupKind kind) {
        return QStringLiteral("正在备份存档（%1）...").arg(backup_kind_text(kind));
    };
    const std::vector<ServerActivity> zip_only{ServerActivity::BackingUp};
    const std::vector<ServerActivity> save_then_zip{ServerActivity::Saving, ServerActivity::BackingUp};
    const Case cases[] = {
        {"a stopped server is zipped as it is", Server::Stopped, BackupKind::Manual,
         {backing_up(BackupKind::Manual), DONE}, zip_only, 0},
        {"a running server saves first", Server::Saves, BackupKind::Schedule,
         {SAVING, QStringLiteral("世界已保存"), backing_up(BackupKind::Schedule), DONE}, save_then_zip, 1},
        {"a refused save leaves the last autosave to keep", Server::RefusesTheLogin, BackupKind::Manual,
         {SAVING, QStringLiteral("无法通过 RCON 保存世界：RCON 登录失败：管理员密码错误"),
          backing_up(BackupKind::Manual), DONE},
         save_then_zip, 0},
        {"without a password nothing is asked of the server", Server::WithoutPassword, BackupKind::Update,
         {QStringLiteral("无法通过 RCON 保存世界：未设置管理员密码，将备份上次自动保存的存档"),
          backing_up(BackupKind::Update), DONE},
         zip_only, 0},
        {"a crash during the save goes on to the zip", Server::EndsDuringTheSave, BackupKind::Manual,
         {SAVING, QStringLiteral("无法通过 RCON 保存世界：服务器已退出"), backing_up(BackupKind::Manual), DONE},
         save_then_zip, 1},
        {"a crash during the zip changes nothing", Server::EndsDuringTheZip, BackupKind::Manual,
         {SAVING, QStringLiteral("世界已保存"), backing_up(BackupKind::Manual), DONE}, save_then_zip, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Archive a;
        switch (c.server) {
            case Server::Stopped: break;
            case Server::Saves:
            case Server::EndsDuringTheZip: a.run_server(SCRIPTED_RCON_PASSWORD); break;
            case Server::RefusesTheLogin: a.run_server(QStringLiteral("wrong")); break;
            case Server::WithoutPassword: a.run_server(QString()); break;
            case Server::EndsDuringTheSave:
                a.run_server(SCRIPTED_RCON_PASSWORD);
                // Has to come after run_server, which sets a handler of its own that would write
                // the confirming line.
                a.server.on_command = [](Session&, const rcon::Packet&) {};  // taken, never written
                break;
        }
        a.start(std::make_unique<BackupStep>(a.clock, a.dir.context.log, a.rcon, a.work(), c.kind, true));
        bool ended_server = false;
        ASSERT_TRUE(a.run_until_ended([&] {
            // Picks the moment for the crash: once SaveWorld has reached the server, or once the
            // zip is under way. `activities.back()` needs an entry, so the step must have
            // announced its first activity by the time start() returns.
            const bool now =
                (c.server == Server::EndsDuringTheSave && a.server.commands_seen() == 1) ||
                (c.server == Server::EndsDuringTheZip && a.activities.back() == ServerActivity::BackingUp);
            // The condition stays true in later rounds; exchange() lets process_ended() through
            // only once.
            if (now && !std::exchange(ended_server, true)) a.step->process_ended();
        }));
        // Empty in each case: a save that fails is logged, and the backup still counts as done.
        EXPECT_EQ(*a.outcome, QString());
        EXPECT_EQ(a.lines(), c.lines);
        EXPECT_EQ(a.activities, c.activities);
        // Even while it saves, the step answers a refused request with the backup: Saving is told
        // as its activity, BackingUp as what it is busy with.
        EXPECT_EQ(a.busy, std::vector<ServerActivity>(c.activities.size(), ServerActivity::BackingUp));
        EXPECT_EQ(a.server.commands_seen(), c.save_commands);
        ASSERT_EQ(a.backups().size(), 1u);
        EXPECT_EQ(a.backups()[0].kind, c.kind);
        EXPECT_EQ(a.backups_changed, 1);
        ASSERT_FALSE(a.progress.empty());
        EXPECT_EQ(a.progress.back(), std::make_pair(qint64(0), qint64(0)));
    }
}

TEST(BackupStep, AFolderWithoutWorldsNeedsNoneOrFailsTheBackup) {
    struct Case {
        const char* name;
        bool only_with_saves;
        bool backups_folder_blocked;
        bool saves;
        QString outcome;  // with the folder's place after it, but for success
        QString folder;
    };
    const Case cases[] = {
        {"none needed where no world exists yet", true, false, false, QString(), {}},
        {"a backup asked for finds no worlds", false, false, false, QStringLiteral("备份失败：未找到存档文件夹："),
         QStringLiteral("saves")},
        {"the backups folder cannot be made", false, true, true, QStringLiteral("备份失败：无法创建备份文件夹："),
         QStringLiteral("backups")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Archive a;
        if (!c.saves) {
            ASSERT_TRUE(QDir(a.paths().saved_arks_dir).removeRecursively());
        }
        // A file with the folder's name, so that the folder cannot be made.
        if (c.backups_folder_blocked) a.dir.write(QStringLiteral("backups"), "in the way");
        a.start(std::make_unique<BackupStep>(a.clock, a.dir.context.log, a.rcon, a.work(), BackupKind::Update,
                                             c.only_with_saves));
        if (c.outcome.isEmpty()) {
            // At once: nothing is written, nothing is said.
            ASSERT_TRUE(a.outcome);
            EXPECT_EQ(*a.outcome, QString());
            EXPECT_TRUE(a.dir.log_lines.isEmpty());
            EXPECT_TRUE(a.activities.empty());
            EXPECT_EQ(a.backups_changed, 0);
            EXPECT_FALSE(QFileInfo::exists(a.paths().backups_dir));
            continue;
        }
        ASSERT_TRUE(a.run_until_ended());
        // The message ends in a path that is known only once the temporary folder exists, so the
        // table just says which folder is meant.
        const QString place =
            c.folder == QStringLiteral("saves") ? a.paths().saved_arks_dir : a.paths().backups_dir;
        EXPECT_EQ(*a.outcome, c.outcome + QDir::toNativeSeparators(place));
        // One line only: the failure reaches the caller through the outcome and is not logged by
        // the step.
        EXPECT_EQ(a.dir.log_lines, QStringList{QStringLiteral("正在备份存档（更新前）...")});
        EXPECT_TRUE(a.backups().empty());
        // Told even though no zip was made.
        EXPECT_EQ(a.backups_changed, 1);
        ASSERT_FALSE(a.progress.empty());
        EXPECT_EQ(a.progress.back(), std::make_pair(qint64(0), qint64(0)));
    }
}

// A zip of "world one" and one cut short, with "world two" in place.
struct Restore : Archive {
    // The base constructor has already written "world one", so that is what the zip holds. "world
    // two" is written last and is what a good restore must replace and a failed one must leave.
    Restore() {
        const BackupResult made =
            create_backup(paths(), BackupKind::Manual, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        EXPECT_TRUE(made.ok()) << made.error.toStdString();
        good = made.file_path;
        QFile read(good);
        EXPECT_TRUE(read.open(QIODevice::ReadOnly));
        const QByteArray bytes = read.readAll();
        damaged = QDir(paths().backups_dir).filePath(QStringLiteral("20240101-000000_manual.zip"));
        QFile cut(damaged);
        EXPECT_TRUE(cut.open(QIODevice::WriteOnly));
        // A zip keeps its directory of entries at the end, so the first half alone is not a
        // complete zip.
        cut.write(bytes.left(bytes.size() / 2));
        write_save(MAIN_SAVE, "world two");
    }
    QString good;
    QString damaged;
};

TEST(RestoreSteps, AGoodZipIsPutInPlaceAndADamagedOneChangesNothing) {
    const QString broken = QStringLiteral("备份文件已损坏：不是完整的 zip 文件");
    struct Case {
        const char* name;
        bool restore;  // else only check
        bool damaged;
        // Checking reports damage here. The restore ends with an empty outcome even when it fails
        // and tells of it by a log line and a notice instead.
        QString outcome;
        QStringList lines;  // %1: the zip's name
        std::vector<Notice> notices;
        QByteArray save_after;
    };
    const Case cases[] = {
        {"checking a good zip", false, false, QString(), {QStringLiteral("正在检查备份文件 %1...")}, {}, "world two"},
        {"checking a damaged zip", false, true, broken, {QStringLiteral("正在检查备份文件 %1...")}, {}, "world two"},
        {"restoring a good zip", true, false, QString(),
         {QStringLiteral("正在恢复备份 %1..."), QStringLiteral("已从 %1 恢复存档")},
         {Notice::information(QStringLiteral("完成"), QStringLiteral("已从 %1 恢复存档。"))}, "world one"},
        // The restore checks as it goes; a zip damaged since its check is found out.
        {"restoring a damaged zip", true, true, QString(),
         {QStringLiteral("正在恢复备份 %1..."), QStringLiteral("恢复失败：") + broken},
         {Notice::error(QStringLiteral("无法恢复 %1：\n") + broken + QStringLiteral("\n当前存档未改变。"))},
         "world two"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restore r;
        const QString zip = c.damaged ? r.damaged : r.good;
        const QString name = QFileInfo(zip).fileName();
        const Log& log = r.dir.context.log;
        if (c.restore)
            r.start(std::make_unique<RestoreBackupStep>(r.clock, log, r.work(), zip));
        else
            r.start(std::make_unique<CheckBackupStep>(r.clock, log, r.work(), zip));
        EXPECT_EQ(r.step->activity(), ServerActivity::Restoring);
        ASSERT_TRUE(r.run_until_ended());
        EXPECT_EQ(*r.outcome, c.outcome);
        QStringList lines = c.lines;
        // The table does not know which zip a case uses, so the name goes in here.
        lines.replaceInStrings(QStringLiteral("%1"), name);
        EXPECT_EQ(r.dir.log_lines, lines);
        std::vector<Notice> notices = c.notices;
        for (Notice& notice : notices) notice.text.replace(QStringLiteral("%1"), name);
        EXPECT_EQ(r.notices, notices);
        EXPECT_EQ(r.read_save(MAIN_SAVE), c.save_after);
        // The restore prunes and says so; the zip it read stays.
        EXPECT_TRUE(QFileInfo::exists(zip));
        // Also 1 after a failed restore; a check leaves the folder alone and tells nothing.
        EXPECT_EQ(r.backups_changed, c.restore ? 1 : 0);
        if (c.restore) {
            // The step is Restoring from its start without announcing it as a change; the one
            // change told is the one back to None.
            EXPECT_EQ(r.activities, std::vector<ServerActivity>{ServerActivity::None});
            ASSERT_FALSE(r.progress.empty());
            EXPECT_EQ(r.progress.back(), std::make_pair(qint64(0), qint64(0)));
        }
    }
}

}  // namespace
