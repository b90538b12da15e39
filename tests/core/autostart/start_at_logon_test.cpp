// The logon task made, removed and looked up through a fake schtasks at the
// path table's schtasks_program.
#include "core/autostart/start_at_logon.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <optional>

#include "support/fake_program.h"
#include "support/qt_print.h"
#include "support/system_kind.h"
#include "support/temp_app_dir.h"

namespace {

// What the callback of set_logon_task delivered; the optional around it in set() stays empty until
// the callback has come.
struct Outcome {
    Notice notice;
    bool exists = false;
};


// A Chinese schtasks' refusal where the system's code page holds it, else an English one.
QString access_denied() {
    const QString chinese = QStringLiteral("错误: 拒绝访问。");
    // A character the code page lacks does not survive the trip to local 8-bit and back, so an
    // unequal result means the Chinese text cannot be used here.
    if (!on_windows() || QString::fromLocal8Bit(chinese.toLocal8Bit()) == chinese) return chinese;
    return QStringLiteral("ERROR: Access is denied.");
}

// The calls under test answer later through a callback, so set() and find() turn the event loop
// until the answer is there and the tests can read as if the calls were synchronous.
class StartAtLogon : public ::testing::Test {
protected:
    void SetUp() override {
        task_ = logon_task_of(app_.context.paths);
        // A fixed account keeps the expectations independent of who runs the tests.
        task_.account = QStringLiteral("PC\\operator");
    }
    void TearDown() override {
        EXPECT_TRUE(app_.boxes.shown.empty()) << "the core opens no box";
        // Also reached by tests that installed no fake or have already removed it.
        remove_fake_program(schtasks());
    }

    QString schtasks() const { return app_.context.paths.schtasks_program; }
    // Keys such as exit_code, stdout_file and linger_ms steer the fake; with an empty map it
    // succeeds and writes nothing the tests look at.
    void fake_schtasks(const QMap<QString, QString>& behaviour) {
        install_fake_program(schtasks(), behaviour);
    }

    // After 20 seconds without a callback the test is marked as failed and the optional comes back
    // empty, so callers assert on it before they read the outcome.
    std::optional<Outcome> set(bool on) {
        std::optional<Outcome> outcome;
        set_logon_task(app_.context, task_, &owner_, on, [&outcome](const Notice& notice, bool exists) {
            outcome = Outcome{notice, exists};
        });
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 20000)) ADD_FAILURE() << "no outcome";
        return outcome;
    }
    std::optional<bool> find() {
        std::optional<bool> found;
        find_logon_task(task_, &owner_, [&found](bool exists) { found = exists; });
        if (!QTest::qWaitFor([&] { return found.has_value(); }, 20000)) ADD_FAILURE() << "no answer";
        return found;
    }
    // ASSERT_EQ cannot be used in a function that returns a value, so the test goes on after a
    // wrong count; the empty list keeps runs[0] from being read when there was no run.
    QStringList arguments_of_only_run() const {
        const auto runs = fake_program_runs(schtasks());
        EXPECT_EQ(runs.size(), 1u);
        return runs.empty() ? QStringList() : runs[0].args;
    }

    TempAppDir app_;
    LogonTask task_;
    // Callbacks are tied to this object, which lives as long as the test, so their answers are
    // delivered.
    QObject owner_;
};

TEST_F(StartAtLogon, MakingTheTaskHandsSchtasksTheDefinitionToReadAndThenRemovesIt) {
    // The fake copies the definition to its output, and fails when it is not there.
    fake_schtasks({{QStringLiteral("stdout_file"), task_.definition_file}});
    const auto outcome = set(true);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->notice,
              Notice::information(QStringLiteral("提示"), QStringLiteral("已设置开机自动启动")));
    EXPECT_TRUE(outcome->exists);
    EXPECT_EQ(app_.log_lines, QStringList{QStringLiteral("已设置开机自动启动")});
    // Path and task name are worked out afresh from the application folder instead of being taken
    // from task_, which checks logon_task_of as well.
    const QString definition = QDir::toNativeSeparators(app_.path(QStringLiteral("utils/logon_task.xml")));
    EXPECT_EQ(arguments_of_only_run(),
              (QStringList{QStringLiteral("/Create"), QStringLiteral("/TN"),
                           logon_task_name(app_.path(QStringLiteral("."))), QStringLiteral("/XML"),
                           definition, QStringLiteral("/F")}));
    // The successful run shows that the file was there while schtasks read it; this shows that it
    // is gone afterwards.
    EXPECT_FALSE(QFileInfo::exists(task_.definition_file));
}

TEST_F(StartAtLogon, RemovingTheTaskDeletesItByName) {
    fake_schtasks({});
    const auto outcome = set(false);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->notice,
              Notice::information(QStringLiteral("提示"), QStringLiteral("已取消开机自动启动")));
    EXPECT_FALSE(outcome->exists);
    EXPECT_EQ(app_.log_lines, QStringList{QStringLiteral("已取消开机自动启动")});
    EXPECT_EQ(arguments_of_only_run(), (QStringList{QStringLiteral("/Delete"), QStringLiteral("/TN"),
                                                    task_.name, QStringLiteral("/F")}));
}

TEST_F(StartAtLogon, AFailedRunIsReportedInSchtasksOwnWordsAndLeavesTheTaskAsItWas) {
    struct Case {
        bool on;
        QString exit_code;
        QString error_stream;  // as received, before the fake's escapes
        QString output;
        QString text;
    };
    const Case cases[] = {
        {true, QStringLiteral("1"), access_denied() + QStringLiteral("\r\n"), QString(),
         QStringLiteral("无法设置开机自动启动：") + access_denied()},
        {false, QStringLiteral("1"), QStringLiteral("ERROR: The system cannot find the file specified.\r\n"),
         QString(),
         QStringLiteral("无法取消开机自动启动：ERROR: The system cannot find the file specified.")},
        {true, QStringLiteral("1"), QString(), QStringLiteral("INFO: cannot\r\n"),
         QStringLiteral("无法设置开机自动启动：INFO: cannot")},
        {false, QStringLiteral("2"), QString(), QString(),
         QStringLiteral("无法取消开机自动启动：schtasks 退出代码 2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // All cases share one log, so each starts with an empty one to be able to expect a single
        // line.
        app_.log_lines.clear();
        fake_schtasks({{QStringLiteral("exit_code"), c.exit_code},
                       {QStringLiteral("stderr"), as_system_program_writes(c.error_stream)},
                       {QStringLiteral("stdout"), as_system_program_writes(c.output)}});
        const auto outcome = set(c.on);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->notice, Notice::error(c.text));
        // A failed create leaves no task and a failed delete leaves the task in place, so the
        // answer is the opposite of what was asked for.
        EXPECT_EQ(outcome->exists, !c.on);
        EXPECT_EQ(app_.log_lines, QStringList{c.text});
        EXPECT_FALSE(QFileInfo::exists(task_.definition_file));
        remove_fake_program(schtasks());
    }
}

TEST_F(StartAtLogon, ASchtasksThatCannotBeStartedGivesTheSystemsReason) {
    const auto outcome = set(true);  // no fake installed
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->notice.kind, Notice::Kind::Error);
    EXPECT_TRUE(is_failure_line(outcome->notice.text, QStringLiteral("无法设置开机自动启动："),
                                QStringLiteral("No such file or directory")));
    EXPECT_FALSE(outcome->exists);
    // The system's wording can differ, so the log is compared with the notice's own text.
    EXPECT_EQ(app_.log_lines, QStringList{outcome->notice.text});
}

// A trigger without its account would be any user's: not made at all.
TEST_F(StartAtLogon, WithoutTheAccountNothingIsRun) {
    // With a working fake in place, an empty list of runs means that schtasks was not called, not
    // that it could not be started.
    fake_schtasks({});
    task_.account.clear();
    const auto outcome = set(true);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->notice,
              Notice::error(QStringLiteral("无法设置开机自动启动：无法确定当前 Windows 用户")));
    EXPECT_TRUE(fake_program_runs(schtasks()).empty());
}

TEST_F(StartAtLogon, TheTaskExistsWhenSchtasksFindsIt) {
    // No fake is installed yet: a schtasks that cannot be started counts as no task, not as an
    // error.
    EXPECT_EQ(find(), false) << "no schtasks at all";
    for (const auto& [exit_code, exists] : {std::pair{"0", true}, std::pair{"1", false}}) {
        fake_schtasks({{QStringLiteral("exit_code"), QString::fromLatin1(exit_code)}});
        EXPECT_EQ(find(), exists) << exit_code;
        EXPECT_EQ(arguments_of_only_run(),
                  (QStringList{QStringLiteral("/Query"), QStringLiteral("/TN"), task_.name}));
        // Each round expects exactly one run, so it starts with a newly installed fake.
        remove_fake_program(schtasks());
    }
    // Looking the task up is silent, whatever the answer.
    EXPECT_TRUE(app_.log_lines.isEmpty());
}

TEST_F(StartAtLogon, TheWindowGoesOnWhileSchtasksRunsAndAnOwnerThatIsGoneGetsNothing) {
    // The fake stays alive for 500 ms, long enough for the window below to be gone before it ends.
    fake_schtasks({{QStringLiteral("linger_ms"), QStringLiteral("500")}});
    bool called = false;
    {
        QObject window;
        set_logon_task(app_.context, task_, &window, false, [&](const Notice&, bool) { called = true; });
        EXPECT_TRUE(app_.log_lines.isEmpty()) << "back before schtasks has ended";
    }
    // Waits until the fake has really run, since a callback that stays out proves nothing if
    // schtasks was not started.
    ASSERT_TRUE(wait_for_fake_runs(schtasks(), 1));
    // Twice the time the fake lingers, with the event loop turning, so a late callback would have
    // been delivered by now.
    QTest::qWait(1000);
    EXPECT_FALSE(called);
    // The log line depends on the owner too: none appears although the delete was run.
    EXPECT_TRUE(app_.log_lines.isEmpty());
}

}  // namespace
