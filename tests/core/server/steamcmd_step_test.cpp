// The step that runs steamcmd, with the fake program in its place: it takes
// turns with an update check, and it says how it went in boxes only when
// someone waits for it.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <optional>

#include "core/server/steamcmd_lock.h"
#include "core/server/steps/steamcmd_step.h"
#include "support/fake_program.h"
#include "support/manual_clock.h"
#include "support/qt_print.h"
#include "support/temp_app_dir.h"

namespace {

const QString START = QStringLiteral("开始下载/更新服务器...");
const QString DONE = QStringLiteral("服务器下载/更新完成");

// A SteamcmdStep with its two locks and a record of what it signals. The manual clock is never
// advanced here: the fake program is a real process, and the tests wait for it in real time.
struct Steamcmd {
    TempAppDir dir;
    ManualClock clock;
    // Declared ahead of the lock built on it, and both ahead of the step, so the step is destroyed
    // while its locks still exist.
    SteamcmdLock folder;
    ServerSteamcmd lock{folder};
    std::unique_ptr<SteamcmdStep> step;
    std::vector<bool> finished;
    // Unset until the step ends. After that an empty string means success and other text is the
    // reason for a failure.
    std::optional<QString> outcome;
    std::vector<Notice> notices;
    std::vector<ServerActivity> activities;

    Steamcmd() { dir.context.clock = &clock; }
    const PathTable& paths() const { return dir.context.paths; }

    // A fake steamcmd that exits with `exit_code`, leaving the server
    // executable behind when `installs`.
    void install(int exit_code, bool installs, int linger_ms = 0) const {
        QMap<QString, QString> behaviour{{QStringLiteral("exit_code"), QString::number(exit_code)},
                                         {QStringLiteral("linger_ms"), QString::number(linger_ms)}};
        // The exit code and the installed files are independent: install(2, true) leaves a
        // complete server behind and still reports a failure.
        if (installs) {
            behaviour[QStringLiteral("create_file")] = paths().server_exe;
            behaviour[QStringLiteral("manifest")] = QStringLiteral("4,0,0");
        }
        install_fake_program(paths().steamcmd_exe, behaviour);
    }
    std::size_t runs() const { return fake_program_runs(paths().steamcmd_exe).size(); }

    void start(bool attended) {
        // The callback carries whether the server was really updated, which the ended signal does
        // not tell.
        step = std::make_unique<SteamcmdStep>(dir.context, lock, attended,
                                              [this](bool updated) { finished.push_back(updated); });
        // Connected before start(), because a step may end while it is still starting, as it can
        // when steamcmd is missing.
        QObject::connect(step.get(), &Step::ended, [this](const QString& failure) { outcome = failure; });
        QObject::connect(step.get(), &Step::notice, [this](const Notice& notice) { notices.push_back(notice); });
        QObject::connect(step.get(), &Step::activity_changed, [this](ServerActivity activity) {
            activities.push_back(activity);
            // Whoever hears the signal may ask the step directly, so activity() must already give
            // the new value.
            EXPECT_EQ(step->activity(), activity);
        });
        step->start();
    }
    bool wait_until_ended() { return QTest::qWaitFor([&] { return outcome.has_value(); }, 15000); }
};

TEST(SteamcmdStep, WaitsForAnUpdateCheckThatHoldsSteamcmdAndHoldsItWhileItRuns) {
    Steamcmd s;
    s.install(0, true, 1000);  // long enough to look at the lock while it runs
    // Plays an update check that got to steamcmd first.
    ASSERT_TRUE(s.lock.take(ServerSteamcmd::Holder::Check));
    s.start(true);
    // Shown as updating even while it only waits for its turn.
    EXPECT_EQ(s.step->activity(), ServerActivity::Updating);
    QTest::qWait(300);
    EXPECT_EQ(s.runs(), 0u);
    // The start line belongs to the run and not to the wait, so the log is still empty.
    EXPECT_TRUE(s.dir.log_lines.isEmpty());
    EXPECT_FALSE(s.outcome);

    s.lock.release();
    ASSERT_TRUE(wait_for_fake_runs(s.paths().steamcmd_exe, 1));
    EXPECT_EQ(s.lock.holder(), ServerSteamcmd::Holder::Update);
    // While the update holds steamcmd, a check is turned away at once and does not queue.
    EXPECT_FALSE(s.lock.take(ServerSteamcmd::Holder::Check));
    ASSERT_TRUE(s.wait_until_ended());
    EXPECT_EQ(*s.outcome, QString());
    EXPECT_EQ(s.finished, std::vector<bool>{true});
    EXPECT_EQ(s.lock.holder(), ServerSteamcmd::Holder::None);
    // A newcomer gets the folder straight away, so the step has given back this lock as well as
    // the one above.
    EXPECT_TRUE(s.folder.join(&s)->held());
    EXPECT_EQ(s.runs(), 1u);
    EXPECT_EQ(s.dir.log_lines.first(), START);
    EXPECT_EQ(s.dir.log_lines.last(), DONE);
}

// Whatever steamcmd came to, the step succeeds: the start that follows an
// update comes all the same. Only whoever waits for it hears in a box.
TEST(SteamcmdStep, AlwaysSucceedsAndTellsTheOperatorOnlyWhenAttended) {
    enum class Program { Missing, Installs, Fails };
    struct Case {
        const char* name;
        Program program;
        bool updated;
        // Differs from the unattended line only when steamcmd is missing: there the box gives the
        // reason, so the log stops at the start line. With nobody waiting, the reason has to go
        // into the log.
        QString last_line_attended;
        QString last_line_unattended;
        Notice notice;
    };
    const Case cases[] = {
        {"steamcmd missing", Program::Missing, false, START, QStringLiteral("下载/更新失败：未找到 steamcmd.exe"),
         Notice::error(QStringLiteral("未找到 steamcmd.exe！\n请先下载安装 steamcmd。"))},
        {"updated", Program::Installs, true, DONE, DONE,
         Notice::information(QStringLiteral("完成"), QStringLiteral("服务器下载/更新完成！"))},
        {"steamcmd failed", Program::Fails, false, QStringLiteral("服务器下载/更新失败：steamcmd 退出代码 2"),
         QStringLiteral("服务器下载/更新失败：steamcmd 退出代码 2"),
         Notice::error(
             QStringLiteral("服务器下载/更新未完成！\nsteamcmd 退出代码 2，请查看 steamcmd 窗口中的信息后重试。"))},
    };
    for (const Case& c : cases) {
        for (const bool attended : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (attended ? ", attended" : ", unattended"));
            Steamcmd s;
            // The failing program installs the files too, so exit code 2 alone must make the
            // update count as failed.
            if (c.program != Program::Missing) s.install(c.program == Program::Installs ? 0 : 2, true);
            s.start(attended);
            ASSERT_TRUE(s.wait_until_ended());
            // Empty in all cases, a missing steamcmd included. The true result is in `finished`.
            EXPECT_EQ(*s.outcome, QString());
            EXPECT_EQ(s.finished, std::vector<bool>{c.updated});
            EXPECT_EQ(s.notices, attended ? std::vector<Notice>{c.notice} : std::vector<Notice>{});
            ASSERT_FALSE(s.dir.log_lines.isEmpty());
            EXPECT_EQ(s.dir.log_lines.last(), attended ? c.last_line_attended : c.last_line_unattended);
            // Ended, steamcmd no longer shows, and an update check may run.
            ASSERT_FALSE(s.activities.empty());
            EXPECT_EQ(s.activities.back(), ServerActivity::None);
            EXPECT_EQ(s.lock.holder(), ServerSteamcmd::Holder::None);
            EXPECT_TRUE(s.folder.join(&s)->held());
        }
    }
}

}  // namespace
