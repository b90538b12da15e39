// "通知" on the maintenance tab over a real server: its texts and defaults,
// the address that the field never shows and the file never holds in clear,
// and the test message's box.
#include "ui/maintenance/notification_group.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/config/config_store.h"
#include "core/servers/server.h"
#include "core/server/steamcmd_lock.h"
#include "support/local_http_server.h"
#include "support/qt_print.h"
#include "support/temp_app_dir.h"
#include "support/webhook_receiver.h"
#include "ui/maintenance/maintenance_tab.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;

// The maintenance tab with the group, as the server's view builds them.
struct Tab {
    // Builds the real parts in the order they depend on each other: the server takes the temp
    // folder's context and the SteamCMD lock, and the tab and the group then take the server's
    // store, scheduler and notifications by way of the server. The group gets no parent here;
    // add_group brings it under the tab, and so under page.
    explicit Tab(TempAppDir& dir) : server(dir.context, dir.context.paths, steamcmd) {
        auto* tab = new MaintenanceTab(server.context(), dir.boxes, server.config_store(), server.scheduler(),
                                       server.operations(), &page);
        group = new NotificationGroup(dir.boxes, server.config_store(), server.notifications());
        tab->add_group(group);
        save_button = tab->save_button;
    }
    // The order of these members matters. The server is handed the lock, so the lock comes first.
    // The page comes after the server, so it is destroyed earlier and takes the tab and the group
    // with it while the store they were given still exists.
    SteamcmdLock steamcmd;
    Server server;
    QWidget page;
    NotificationGroup* group = nullptr;
    QPushButton* save_button = nullptr;
};

TEST(NotificationGroup, ShowsItsSwitchesWithAllButPlayersOnAndNoAddress) {
    TempAppDir dir;
    Tab t(dir);
    EXPECT_EQ(t.group->title(), QStringLiteral("通知"));
    EXPECT_EQ(t.group->test_button->text(), QStringLiteral("发送测试消息"));
    EXPECT_EQ(t.group->webhook_edit->text(), QString());
    EXPECT_EQ(t.group->webhook_edit->echoMode(), QLineEdit::Password);
    QStringList texts;
    QList<bool> checked;
    for (const QCheckBox* check : t.group->switch_checks) {
        texts << check->text();
        checked << check->isChecked();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("服务器就绪"), QStringLiteral("服务器停止"),
                                  QStringLiteral("服务器崩溃"), QStringLiteral("自动重启"),
                                  QStringLiteral("更新完成"), QStringLiteral("更新或备份失败"),
                                  QStringLiteral("计划重启提醒"), QStringLiteral("玩家上线/下线")}));
    // The order matches the texts above: index 0 is the ready switch and index 7 the players
    // switch, the one that starts off. The next test picks its two switches by these numbers.
    EXPECT_EQ(checked, (QList<bool>{true, true, true, true, true, true, true, false}));
    // Finding the group from the page shows that add_group put it into the page's object tree,
    // which is also what deletes it.
    EXPECT_TRUE(t.page.findChild<NotificationGroup*>() == t.group);
}

TEST(NotificationGroup, EditsReachTheStoreAndTheTabsSaveSealsTheAddress) {
    TempAppDir dir;
    // Puts a file into utils first, so that the folder is there when the save writes
    // utils/config.json.
    dir.write(QStringLiteral("utils/.keep"), "");
    const QString address = QStringLiteral("https://discord.com/api/webhooks/42/secret-key");
    {
        // This tab lives in a scope of its own: its server and store are gone before the second
        // tab is built, so what that one shows can come from the saved file alone.
        Tab t(dir);
        QTest::keyClicks(t.group->webhook_edit, address);
        t.group->switch_checks[7]->setChecked(true);
        t.group->switch_checks[0]->setChecked(false);
        // The edits are in the store before the save button is clicked, and there the address is
        // plain text. Sealing concerns what the save writes to the file.
        EXPECT_EQ(t.server.config_store().text(ConfigKey::NotifyWebhookUrl), address);
        EXPECT_TRUE(t.server.config_store().settings().notify_players);
        EXPECT_FALSE(t.server.config_store().settings().notify_server_ready);
        t.save_button->click();
        ASSERT_EQ(dir.boxes.shown.size(), 1u);
        EXPECT_EQ(dir.boxes.shown[0].text, QStringLiteral("配置已保存"));
    }
    EXPECT_FALSE(dir.read(QStringLiteral("utils/config.json")).contains("secret-key"));
    Tab again(dir);
    // The full address comes back, so the sealed value in the file can be opened again by a new
    // server over the same folder.
    EXPECT_EQ(again.group->webhook_edit->text(), address);
    // The field shows no character of it.
    EXPECT_NE(again.group->webhook_edit->displayText(), address);
    EXPECT_FALSE(again.group->webhook_edit->displayText().contains(QStringLiteral("discord")));
    EXPECT_TRUE(again.group->switch_checks[7]->isChecked());
    EXPECT_FALSE(again.group->switch_checks[0]->isChecked());
    for (const QString& line : dir.log_lines) EXPECT_FALSE(line.contains(QStringLiteral("secret-key")));
}

TEST(NotificationGroup, TheTestButtonTellsWhetherTheMessageWasSent) {
    TempAppDir dir;
    Tab t(dir);
    WebhookReceiver receiver;
    struct Case {
        QString address;
        Kind kind;
        QString text;
    };
    // The first address belongs to the local receiver and must be accepted. The second is refused
    // with a warning about the address itself.
    for (const Case& c : {Case{receiver.url(), Kind::Information, QStringLiteral("测试消息已发送")},
                          Case{QStringLiteral("http://example.com/hook"), Kind::Warning,
                               QStringLiteral("Webhook 地址无效")}}) {
        // Without this the box of the first case would satisfy the wait of the second at once, and
        // its text would be compared with the wrong case.
        dir.boxes.shown.clear();
        t.group->webhook_edit->setText(c.address);
        t.group->test_button->click();
        // The result box may come after click() has returned, so the wait keeps the event loop
        // running for up to 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dir.boxes.shown.empty(); }, 10000)) << c.text.toStdString();
        EXPECT_EQ(dir.boxes.shown[0].kind, c.kind);
        EXPECT_EQ(dir.boxes.shown[0].text, c.text);
        EXPECT_TRUE(t.group->test_button->isEnabled());
    }
    // Two clicks but one post: the refused address caused no request to the receiver.
    EXPECT_EQ(receiver.posts().size(), 1u);
}

}  // namespace
