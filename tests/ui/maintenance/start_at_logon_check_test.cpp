// "开机后自动启动 Quorvane" on the 维护 tab, over a fake schtasks at the path
// table's schtasks_program.
#include "ui/maintenance/start_at_logon_check.h"

#include <gtest/gtest.h>

#include <QTest>

#include "core/servers/server.h"
#include "core/server/steamcmd_lock.h"
#include "support/fake_program.h"
#include "support/qt_print.h"
#include "support/system_kind.h"
#include "support/temp_app_dir.h"
#include "ui/maintenance/maintenance_tab.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;

// Gives each test its own application folder with a fake schtasks in it. Tests choose how the fake
// behaves before they build a check, then use the check's enabled state as the sign that a run has
// finished.
class StartAtLogonCheckTest : public ::testing::Test {
protected:
    void TearDown() override { remove_fake_program(schtasks()); }

    QString schtasks() const { return dir_.context.paths.schtasks_program; }
    // With no behaviour given the fake exits with 0, which a lookup reads as "the task exists" and
    // a click as success.
    void fake_schtasks(const QMap<QString, QString>& behaviour = {}) {
        install_fake_program(schtasks(), behaviour);
    }
    // A check as every server's tab has one, for an account the test names.
    std::unique_ptr<StartAtLogonCheck> make_check() {
        auto check = std::make_unique<StartAtLogonCheck>(dir_.context, dir_.boxes);
        // A fixed account keeps the task independent of the user who happens to run the tests.
        check->task.account = QStringLiteral("PC\\operator");
        return check;
    }
    // The check is disabled while schtasks runs and enabled again once the result has been taken
    // in. The wait keeps the event loop going, so the result can arrive.
    bool wait_until_enabled(const QCheckBox& check) {
        return QTest::qWaitFor([&] { return check.isEnabled(); }, 20000);
    }

    TempAppDir dir_;
};

// Where the system has a Task Scheduler, it is asked as the tab is built.
TEST_F(StartAtLogonCheckTest, IsOnTheMaintenanceTabOnlyWhereTheSystemHasATaskScheduler) {
    fake_schtasks();  // exits 0: the task exists
    SteamcmdLock steamcmd;
    Server server(dir_.context, dir_.context.paths, steamcmd);
    QWidget page;
    auto* tab = new MaintenanceTab(server.context(), dir_.boxes, server.config_store(), server.scheduler(),
                                   server.operations(), &page);
    page.show();
    auto* check = tab->findChild<StartAtLogonCheck*>(QStringLiteral("start_at_logon_check"));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QStringLiteral("开机后自动启动 Quorvane"));
    EXPECT_EQ(check->isVisible(), on_windows());
    // Elsewhere the check still exists but is hidden. Nothing signals that a program was not
    // started, so the test gives a wrong start 200 ms to show up among the recorded runs.
    if (!on_windows()) {
        QTest::qWait(200);
        EXPECT_TRUE(fake_program_runs(schtasks()).empty()) << "no schtasks where there is none";
        return;
    }
    ASSERT_TRUE(wait_until_enabled(*check));
    EXPECT_TRUE(check->isChecked());
    const auto runs = fake_program_runs(schtasks());
    // Building the tab asks once, and the answer alone sets the box: exit code 0 checks it, and no
    // message box appears.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (QStringList{QStringLiteral("/Query"), QStringLiteral("/TN"), check->task.name}));
    EXPECT_TRUE(dir_.boxes.shown.empty());
}

TEST_F(StartAtLogonCheckTest, LooksUpWhetherTheTaskExists) {
    // The exit code is the whole answer: 0 means the task exists, 1 means it does not.
    for (const auto& [exit_code, exists] : {std::pair{"0", true}, std::pair{"1", false}}) {
        fake_schtasks({{QStringLiteral("exit_code"), QString::fromLatin1(exit_code)}});
        auto check = make_check();
        // Starts from the opposite of the expected state, so a lookup that changed nothing would
        // fail. setChecked does not count as a click, so no task is made or removed by it.
        check->setChecked(!exists);
        check->look_up();
        EXPECT_FALSE(check->isEnabled()) << "while schtasks runs";
        ASSERT_TRUE(wait_until_enabled(*check));
        EXPECT_EQ(check->isChecked(), exists) << exit_code;
        remove_fake_program(schtasks());
    }
}

// Every server's tab shows the one task of the application folder.
TEST_F(StartAtLogonCheckTest, AClickMakesOrRemovesTheTaskSaysSoAndEveryTabShowsIt) {
    fake_schtasks();
    auto check = make_check();
    auto other = make_check();
    ASSERT_TRUE(wait_until_enabled(*check));
    ASSERT_TRUE(wait_until_enabled(*other));
    // The lookups found the task, as the fake exits with 0. Both boxes are set off by hand so that
    // the first click turns one on and therefore creates the task.
    check->setChecked(false);
    other->setChecked(false);
    // Remembers how many runs the lookups took. The runs caused by the clicks start at this index,
    // whatever the number was.
    const std::size_t lookups = fake_program_runs(schtasks()).size();

    check->click();
    EXPECT_FALSE(check->isEnabled()) << "while schtasks runs";
    ASSERT_TRUE(wait_until_enabled(*check));
    EXPECT_TRUE(check->isChecked());
    // The other check was not clicked; it follows the result of the first one.
    EXPECT_TRUE(other->isChecked());
    ASSERT_EQ(dir_.boxes.shown.size(), 1u);
    EXPECT_EQ(dir_.boxes.shown[0].kind, Kind::Information);
    EXPECT_EQ(dir_.boxes.shown[0].text, QStringLiteral("已设置开机自动启动"));

    // This box is on by now, so its click turns it off and removes the task that the first check
    // made.
    other->click();
    ASSERT_TRUE(wait_until_enabled(*other));
    EXPECT_FALSE(check->isChecked());
    EXPECT_FALSE(other->isChecked());
    ASSERT_EQ(dir_.boxes.shown.size(), 2u);
    EXPECT_EQ(dir_.boxes.shown[1].text, QStringLiteral("已取消开机自动启动"));
    EXPECT_EQ(dir_.log_lines,
              (QStringList{QStringLiteral("已设置开机自动启动"), QStringLiteral("已取消开机自动启动")}));

    const auto runs = fake_program_runs(schtasks());
    // Two clicks add exactly two runs, so the checks pass the new state on without asking schtasks
    // again.
    ASSERT_EQ(runs.size(), lookups + 2);
    EXPECT_EQ(runs[lookups].args.value(0), QStringLiteral("/Create"));
    EXPECT_EQ(runs[lookups + 1].args.value(0), QStringLiteral("/Delete"));
}

TEST_F(StartAtLogonCheckTest, ARefusalIsShownAndTheBoxGoesBack) {
    // Exit code 1 applies to each run of this fake: the lookup finds no task, and the later
    // attempt to create one is refused. The error text ends in a line break, which the message
    // expected below does not have.
    fake_schtasks({{QStringLiteral("exit_code"), QStringLiteral("1")},
                   {QStringLiteral("stderr"), QStringLiteral("ERROR: Access is denied.\\r\\n")}});
    auto check = make_check();
    ASSERT_TRUE(wait_until_enabled(*check));
    check->setChecked(false);
    // The click itself turns the box on at once. After the refusal it has to be off again, since
    // no task was made.
    check->click();
    ASSERT_TRUE(wait_until_enabled(*check));
    EXPECT_FALSE(check->isChecked());
    ASSERT_EQ(dir_.boxes.shown.size(), 1u);
    EXPECT_EQ(dir_.boxes.shown[0].kind, Kind::Error);
    EXPECT_EQ(dir_.boxes.shown[0].text, QStringLiteral("无法设置开机自动启动：ERROR: Access is denied."));
}

}  // namespace
