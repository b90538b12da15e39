// The maintenance tab over a real server object, without the window: its
// fields and the configuration file, the save that refuses a time it cannot
// read, and its buttons.
#include "ui/maintenance/maintenance_tab.h"

#include <QCheckBox>
#include <QDir>
#include <QTreeWidget>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "core/config/config_store.h"
#include "core/servers/server.h"
#include "core/server/steamcmd_lock.h"
#include "ui/server/server_tab.h"
#include "support/qt_print.h"
#include "ui/show_notice.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "support/temp_app_dir.h"
#include "ui/named_child.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;

// The tab on a page of its own over a server in `dir`, as the window builds it.
struct Tab {
    // `dir` must outlive the Tab: the server works on its context, and both the tab and the notice
    // handler use its boxes.
    explicit Tab(TempAppDir& dir)
        : server(dir.context, dir.context.paths, steamcmd),
          tab(new MaintenanceTab(server.context(), dir.boxes, server.config_store(), server.scheduler(), server.operations(),
                                 &page)) {
        // As the window does: what core tells shows in a box.
        QObject::connect(&server.supervisor(), &ServerSupervisor::notice,
                         [&dir](const Notice& notice) { show_notice(dir.boxes, notice); });
    }
    // The order of these members matters. The server is built with the lock, and the tab with the
    // server and the page; on the way out the page goes first and takes the tab with it, while the
    // server still exists.
    SteamcmdLock steamcmd;
    Server server;
    QWidget page;
    // Owned by `page` through Qt's parent link, so it is not deleted here.
    MaintenanceTab* tab;
};

// Numbers are kept as strings in this file. It has none of the maintenance members, and its layout
// differs from what a save writes, so a rewrite would show in a byte comparison.
const char* const OLD_FILE = R"({"map": "TheIsland_WP", "session_name": "老服", "port": "7777", "query_port": "8888",
 "rcon_port": "9999", "server_password": "", "admin_password": "", "max_players": "70", "mods": ""})";

TEST(MaintenanceTab, AFileWithoutTheMaintenanceMembersShowsTheDefaults) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"), OLD_FILE);
    Tab t(dir);
    const MaintenanceTab& tab = *t.tab;
    EXPECT_EQ(tab.restart_times_edit->text(), QString());
    EXPECT_EQ(tab.reminder_minutes_edit->text(), QStringLiteral("15,5,1"));
    // {minutes} is shown as it stands; the field holds the template, not a finished message.
    EXPECT_EQ(tab.reminder_text_edit->text(), QStringLiteral("服务器将在 {minutes} 分钟后重启，请及时下线"));
    EXPECT_EQ(tab.check_interval_edit->text(), QStringLiteral("60"));
    EXPECT_FALSE(tab.auto_check_check->isChecked());
    EXPECT_TRUE(tab.update_on_restart_check->isChecked());
    EXPECT_FALSE(tab.update_when_found_check->isChecked());
    EXPECT_EQ(tab.version_label->text(), QStringLiteral("服务器版本: 未安装"));
    EXPECT_EQ(tab.schedule_label->text(), QStringLiteral("未设置计划重启"));
    // Enabled although no server runs: the check comes at the click, which then answers with a
    // warning.
    EXPECT_TRUE(tab.countdown_button->isEnabled());
    EXPECT_FALSE(tab.cancel_restart_button->isEnabled());
    // One table of widgets and captions; QAbstractButton is the common base that lets push buttons
    // and check boxes share it.
    for (const auto& [widget, text] : std::initializer_list<std::pair<QAbstractButton*, const char*>>{
             {tab.countdown_button, "立即重启(倒计时)"}, {tab.cancel_restart_button, "取消重启"},
             {tab.check_update_button, "检查更新"}, {tab.auto_check_check, "自动检查更新"},
             {tab.update_on_restart_check, "重启时自动更新"}, {tab.update_when_found_check, "发现更新时自动更新"},
             {tab.save_button, "保存配置"}, {tab.backup_now_button, "立即备份"},
             {tab.restore_button, "恢复所选备份"}, {tab.open_backups_button, "打开备份文件夹"},
             {tab.backup_before_update_check, "更新前备份"}, {tab.backup_before_restart_check, "重启前备份"}})
        EXPECT_EQ(widget->text(), QString::fromUtf8(text));
    EXPECT_EQ(tab.keep_backups_edit->text(), QStringLiteral("20"));
    EXPECT_EQ(tab.backup_interval_edit->text(), QStringLiteral("6"));
    EXPECT_TRUE(tab.backup_before_update_check->isChecked());
    EXPECT_FALSE(tab.backup_before_restart_check->isChecked());
    EXPECT_EQ(tab.backup_list->topLevelItemCount(), 0);
    EXPECT_FALSE(tab.progress_bar->isVisible());
}

TEST(MaintenanceTab, AMalformedTimeIsRefusedAtSaveAndTheFileStaysAsItWas) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"), OLD_FILE);
    Tab t(dir);
    MaintenanceTab& tab = *t.tab;
    // The server tab beside it, on the same server: one configuration.
    QWidget server_page;
    auto* server_tab = new ServerTab(t.server.context(), dir.boxes, t.server.config_store(), &server_page);
    // The first has the form of a time but an hour out of range; the second is not in that form at
    // all.
    for (const char* bad : {"25:00", "4点"}) {
        dir.boxes.shown.clear();
        // A good time stands before the bad one, so a single bad entry must spoil the whole list.
        tab.restart_times_edit->setText(QStringLiteral("04:00,") + QString::fromUtf8(bad));
        // The label reacts to the typing itself, before any save.
        EXPECT_EQ(tab.schedule_label->text(), QStringLiteral("计划重启时间无效"));
        QTest::mouseClick(tab.save_button, Qt::LeftButton);
        ASSERT_EQ(dir.boxes.shown.size(), 1u);
        EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Error);
        EXPECT_EQ(dir.boxes.shown[0].title, QStringLiteral("错误"));
        // The message quotes the entry at fault and not the whole field, so the operator can find
        // it.
        EXPECT_TRUE(dir.boxes.shown[0].text.contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(bad))))
            << dir.boxes.shown[0].text.toStdString();
        // Compared byte for byte: a refused save must not even reformat the file.
        EXPECT_EQ(dir.read(QStringLiteral("utils/config.json")), QByteArray(OLD_FILE));
    }

    // The server tab's save button is refused the same way: one configuration.
    dir.boxes.shown.clear();
    // Nothing was typed in the server tab. The bad text left by the loop's last round is in the
    // shared store, and saving from here would write it too.
    QTest::mouseClick(named<QPushButton>(server_tab, "save_button"), Qt::LeftButton);
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Error);

    dir.boxes.shown.clear();
    // Out of order, with a space and a one-digit hour: all of that is accepted, and the file below
    // keeps it as typed.
    tab.restart_times_edit->setText(QStringLiteral("16:00, 4:00"));
    tab.reminder_minutes_edit->setText(QStringLiteral("30,10"));
    // Both boxes start unchecked, so one click each turns them on.
    tab.update_when_found_check->click();
    tab.auto_check_check->click();
    tab.check_interval_edit->setText(QStringLiteral("30"));
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].text, QStringLiteral("配置已保存"));
    const QByteArray saved = dir.read(QStringLiteral("utils/config.json"));
    // The first members keep their place and form; the new ones follow the stop waits.
    EXPECT_TRUE(saved.startsWith("{\r\n    \"map\": \"TheIsland_WP\",\r\n    \"session_name\": \"\xE8\x80\x81\xE6\x9C\x8D\",\r\n"));
    // OLD_FILE has no exit_wait_seconds, so a save also writes members the file lacked, with their
    // defaults.
    EXPECT_TRUE(saved.contains("    \"exit_wait_seconds\": \"120\",\r\n"
                               "    \"restart_times\": \"16:00, 4:00\",\r\n"
                               "    \"restart_reminder_minutes\": \"30,10\",\r\n"))
        << saved.toStdString();
    // auto_update_on_restart was not touched here; its "true" is the default the tab showed.
    EXPECT_TRUE(saved.contains("    \"auto_update_on_restart\": \"true\",\r\n"
                               "    \"auto_check_updates\": \"true\",\r\n"
                               "    \"update_check_interval_minutes\": \"30\",\r\n"
                               "    \"auto_update_when_found\": \"true\",\r\n"))
        << saved.toStdString();

    // A tab opened on the saved file shows what was saved.
    Tab again(dir);
    // The second Tab has its own server and store, so this text came from the file and not from
    // memory.
    EXPECT_EQ(again.tab->restart_times_edit->text(), QStringLiteral("16:00, 4:00"));
    EXPECT_TRUE(again.tab->update_when_found_check->isChecked());
    // Only the beginning is checked, because the next restart depends on the clock.
    EXPECT_TRUE(again.tab->schedule_label->text().startsWith(QStringLiteral("下次计划重启: ")));
}

TEST(MaintenanceTab, TheCountdownNeedsARunningServer) {
    TempAppDir dir;
    Tab t(dir);
    QTest::mouseClick(t.tab->countdown_button, Qt::LeftButton);
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Warning);
    EXPECT_EQ(dir.boxes.shown[0].text, QStringLiteral("服务器未在运行！"));
    // The refused click started no countdown, so there is nothing to cancel.
    EXPECT_FALSE(t.tab->cancel_restart_button->isEnabled());
}

}  // namespace

namespace {

TEST(MaintenanceTab, BackupSettingsAreCheckedAtSaveAndTheListShowsTheBackupsNewestFirst) {
    TempAppDir dir;
    // The contents are filler and no real archives: the list needs only the file's name and size.
    dir.write(QStringLiteral("backups/20261214-040000_schedule.zip"), QByteArray(2048, 'a'));
    dir.write(QStringLiteral("backups/20261215-093000_manual.zip"), "b");
    dir.write(QStringLiteral("backups/notes.txt"), "not a backup");
    Tab t(dir);
    MaintenanceTab& tab = *t.tab;
    // Three files lie in the folder, but notes.txt does not have a backup's name and is left out.
    ASSERT_EQ(tab.backup_list->topLevelItemCount(), 2);
    const QTreeWidgetItem* newest = tab.backup_list->topLevelItem(0);
    // Taken from the name: 20261215-093000 becomes this date and time, and the word after the
    // underscore gives the kind in the next column.
    EXPECT_EQ(newest->text(0), QStringLiteral("2026-12-15 09:30:00"));
    EXPECT_EQ(newest->text(1), QStringLiteral("手动"));
    EXPECT_EQ(newest->text(2), QStringLiteral("1.00 B"));
    EXPECT_EQ(tab.backup_list->topLevelItem(1)->text(1), QStringLiteral("定时"));
    // 2048 bytes / 1024 = 2.00 KB, while the single byte above stays in B.
    EXPECT_EQ(tab.backup_list->topLevelItem(1)->text(2), QStringLiteral("2.00 KB"));

    // Nothing chosen: the restore says what to do.
    QTest::mouseClick(tab.restore_button, Qt::LeftButton);
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Warning);

    QStringList opened;
    // Replaces the opener, so no file manager starts and the folder asked for can be checked.
    tab.open_folder = [&](const QString& folder) { opened << folder; };
    QTest::mouseClick(tab.open_backups_button, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{QDir::toNativeSeparators(dir.context.paths.backups_dir)});

    // One value is negative and the other is not a whole number; each is refused on its own.
    for (const auto& [edit, bad] : std::initializer_list<std::pair<QLineEdit*, const char*>>{
             {tab.keep_backups_edit, "-1"}, {tab.backup_interval_edit, "1.5"}}) {
        dir.boxes.shown.clear();
        const QString before = edit->text();
        edit->setText(QString::fromLatin1(bad));
        QTest::mouseClick(tab.save_button, Qt::LeftButton);
        ASSERT_EQ(dir.boxes.shown.size(), 1u);
        EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Error);
        EXPECT_TRUE(dir.boxes.shown[0].text.contains(QStringLiteral("\"%1\"").arg(QString::fromLatin1(bad))));
        // Put back before the next round; otherwise its save could be refused for this field and
        // quote the wrong value.
        edit->setText(before);
    }
}

// 保留备份数 deletes backups: what is typed counts once the typing is done
// (Enter, or leaving the field), so "1" on the way to "10" never prunes.
TEST(MaintenanceTab, TheNumberOfBackupsKeptCountsOnceTypedInFull) {
    TempAppDir dir;
    Tab t(dir);
    MaintenanceTab& tab = *t.tab;
    // Reads the store afresh at each call, so it shows what has counted so far and not what the
    // field displays.
    const auto kept = [&] { return t.server.config_store().text(ConfigKey::BackupKeepCount); };
    // Selected so that the first key replaces the 20 instead of adding to it.
    tab.keep_backups_edit->selectAll();
    QTest::keyClicks(tab.keep_backups_edit, QStringLiteral("1"));
    // Other fields reach the store as they are typed; this one waits.
    QTest::keyClicks(tab.backup_interval_edit, QStringLiteral("2"));
    // The 2 is added behind the default 6, which gives 62 at once, without Enter.
    EXPECT_EQ(t.server.config_store().text(ConfigKey::BackupIntervalHours), QStringLiteral("62"));
    // The field reads "1" by now, but the store still has the default.
    EXPECT_EQ(kept(), QStringLiteral("20"));
    QTest::keyClicks(tab.keep_backups_edit, QStringLiteral("0"));
    // Enter ends the editing, and the store goes from 20 straight to 10 without ever holding 1.
    QTest::keyClick(tab.keep_backups_edit, Qt::Key_Return);
    EXPECT_EQ(kept(), QStringLiteral("10"));
}

// The tab fills whatever its owner puts it in; it touches no layout of its parent's.
TEST(MaintenanceTab, LeavesItsParentsLayoutToItsOwner) {
    TempAppDir dir;
    Tab t(dir);
    EXPECT_EQ(t.tab->parentWidget(), &t.page);
    // A widget can have only one layout, so a tab that set one on its parent would stand in the
    // way of the owner's.
    EXPECT_EQ(t.page.layout(), nullptr);
}

}  // namespace
