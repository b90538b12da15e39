// A server's events reach its webhook as the switches say, nothing it does
// waits for the webhook, and the address stays a secret.
#include "core/notify/server_notifications.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/config/config_store.h"
#include "core/servers/server.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "core/server/steamcmd_lock.h"
#include "platform/child_process.h"
#include "support/fake_program.h"
#include "support/local_http_server.h"
#include "support/manual_clock.h"
#include "support/qt_print.h"
#include "support/temp_app_dir.h"
#include "support/webhook_receiver.h"
#include "ui/server_requests.h"

namespace {

using namespace std::chrono_literals;

QStringList titles(const WebhookReceiver& receiver) {
    QStringList out;
    for (const auto& post : receiver.posts())
        out << QJsonDocument::fromJson(post.body)
                   .object()
                   .value(QStringLiteral("embeds"))
                   .toArray()
                   .at(0)
                   .toObject()
                   .value(QStringLiteral("title"))
                   .toString();
    return out;
}

// A server of the fake program with a console, its webhook on this machine.
struct Notified {
    Notified() {
        dir.context.clock = &clock;
        server = std::make_unique<Server>(dir.context, dir.context.paths, steamcmd);
        server->set_name(QStringLiteral("一号服"));
        install_fake_server(dir.context.paths.server_exe, {});
        set(ConfigKey::RconPort, QString::number(free_tcp_port()));
        set(ConfigKey::AdminPassword, QStringLiteral("admin pw"));
        set(ConfigKey::NotifyWebhookUrl, receiver.url());
    }
    ~Notified() {
        if (const auto pid = server->supervisor().server_pid())
            if (auto opened = platform::ChildProcess::open(*pid); opened.process) {
                opened.process->kill();
                opened.process->wait_for(10s);
            }
    }
    void set(ConfigKey key, const QString& value) { server->config_store().set_text(key, value); }
    bool run_until_state(ServerState state) {
        return clock.run_until([&] { return server->supervisor().state() == state; }, 2min);
    }
    void start() { request_start(dir.boxes, server->operations(), server->config_store()); }
    void crash() {
        auto opened = platform::ChildProcess::open(*server->supervisor().server_pid());
        ASSERT_TRUE(opened.process);
        opened.process->kill();
    }

    TempAppDir dir;
    ManualClock clock;
    SteamcmdLock steamcmd;
    WebhookReceiver receiver;
    std::unique_ptr<Server> server;
};

class ServerNotificationsTest : public ::testing::Test {};

TEST_F(ServerNotificationsTest, ReadyCrashWatchdogRestartAndStopEachSendTheirEmbedInOrder) {
    Notified n;
    n.start();
    ASSERT_TRUE(n.run_until_state(ServerState::Running));
    ASSERT_TRUE(n.clock.run_until([&] { return n.server->notifications().sender().idle(); }, 10s));
    n.clock.advance(1min);  // no quick exit
    n.crash();
    ASSERT_TRUE(n.clock.run_until([&] { return n.receiver.posts().size() >= 4; }, 2min))
        << titles(n.receiver).join(u'|').toStdString() << "\n"
        << n.dir.log_lines.join(u'\n').toStdString();
    ASSERT_TRUE(n.run_until_state(ServerState::Running));
    n.server->operations().stop();
    ASSERT_TRUE(n.run_until_state(ServerState::Stopped));
    ASSERT_TRUE(n.clock.run_until([&] { return n.server->notifications().sender().idle(); }, 10s));
    EXPECT_EQ(titles(n.receiver),
              (QStringList{QStringLiteral("一号服：服务器就绪"), QStringLiteral("一号服：服务器崩溃"),
                           QStringLiteral("一号服：自动重启"), QStringLiteral("一号服：服务器就绪"),
                           QStringLiteral("一号服：服务器停止")}))
        << n.dir.log_lines.join(u'\n').toStdString();
}

TEST_F(ServerNotificationsTest, AnEventWhoseSwitchIsOffIsNotSent) {
    Notified n;
    n.set(ConfigKey::NotifyServerReady, QStringLiteral("false"));
    n.start();
    ASSERT_TRUE(n.run_until_state(ServerState::Running));
    n.server->operations().stop();
    ASSERT_TRUE(n.run_until_state(ServerState::Stopped));
    ASSERT_TRUE(n.clock.run_until([&] { return n.server->notifications().sender().idle(); }, 10s));
    EXPECT_EQ(titles(n.receiver), QStringList{QStringLiteral("一号服：服务器停止")});
}

TEST_F(ServerNotificationsTest, AWebhookThatHangsHoldsUpNoStartOrStop) {
    Notified n;
    for (int i = 0; i < 10; ++i) n.receiver.answer_next({.hangs = true});
    n.start();
    ASSERT_TRUE(n.run_until_state(ServerState::Running));
    n.server->operations().stop();
    // Well within the first post's answer wait.
    const qint64 asked = n.clock.now_ms();
    ASSERT_TRUE(n.run_until_state(ServerState::Stopped));
    EXPECT_LT(n.clock.now_ms() - asked, WebhookSender::ANSWER_WAIT.count());
    EXPECT_EQ(n.receiver.posts().size(), 1u);
    EXPECT_FALSE(n.server->notifications().sender().idle());
}

TEST_F(ServerNotificationsTest, TheTestMessageTellsItsOutcome) {
    Notified n;
    std::vector<Notice> told;
    QObject context;
    const auto test = [&] {
        n.server->notifications().send_test(&context, [&](const Notice& notice) { told.push_back(notice); });
    };
    test();
    ASSERT_TRUE(n.clock.run_until([&] { return told.size() == 1; }, 10s));
    EXPECT_EQ(told[0], Notice::information(QStringLiteral("提示"), QStringLiteral("测试消息已发送")));
    EXPECT_EQ(titles(n.receiver), QStringList{QStringLiteral("一号服：测试消息")});

    for (int i = 0; i < 3; ++i) n.receiver.answer_next({403});
    test();
    ASSERT_TRUE(n.clock.run_until([&] { return told.size() == 2; }, 1min));
    EXPECT_EQ(told[1], Notice::warning(QStringLiteral("测试消息发送失败：服务器返回 HTTP 403")));

    n.set(ConfigKey::NotifyWebhookUrl, QStringLiteral("http://discord.com/api/webhooks/1/secret-key"));
    test();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[2], Notice::warning(QStringLiteral("Webhook 地址无效")));
    // The switches have no say over the test; the log has no word of it.
    EXPECT_TRUE(n.dir.log_lines.filter(QStringLiteral("通知")).isEmpty());
}

TEST(WebhookSecret, TheAddressIsSealedInTheFileAndNeverLogged) {
    TempAppDir dir;
    const QString address = QStringLiteral("https://discord.com/api/webhooks/123456/secret-key");
    dir.write(QStringLiteral("utils/.keep"), "");
    {
        ConfigStore store(dir.context.paths.config_file);
        ConfigTexts config = store.texts();
        config.set(ConfigKey::NotifyWebhookUrl, address);
        store.set_texts(config);
        EXPECT_EQ(store.save(dir.context.log).kind, Notice::Kind::Information);
    }
    const QByteArray file = dir.read(QStringLiteral("utils/config.json"));
    EXPECT_TRUE(file.contains("\"notify_webhook_url\": \"sealed:"));
    EXPECT_FALSE(file.contains("secret-key"));
    EXPECT_FALSE(file.contains("discord.com/api/webhooks"));
    ConfigStore again(dir.context.paths.config_file);
    EXPECT_EQ(again.text(ConfigKey::NotifyWebhookUrl), address);
    EXPECT_TRUE(again.load_problems().isEmpty());
    for (const QString& line : dir.log_lines) EXPECT_FALSE(line.contains(QStringLiteral("secret-key")));

    // An address that would send in the clear is refused at the save, without naming it.
    ConfigTexts config = again.texts();
    config.set(ConfigKey::NotifyWebhookUrl, QStringLiteral("http://discord.com/api/webhooks/1/secret-key"));
    again.set_texts(config);
    const Notice refused = again.save(dir.context.log);
    EXPECT_EQ(refused.kind, Notice::Kind::Error);
    EXPECT_EQ(refused.text, QStringLiteral("保存配置失败：Webhook 地址无效"));
    EXPECT_EQ(dir.read(QStringLiteral("utils/config.json")), file);
}

TEST(WebhookSecret, AnAddressThatCannotBeUnsealedDoesNotHoldUpAStart) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"),
              "{\"notify_webhook_url\": \"sealed:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"}");
    ConfigStore store(dir.context.paths.config_file);
    EXPECT_EQ(store.text(ConfigKey::NotifyWebhookUrl), QString());
    EXPECT_EQ(store.load_problems(),
              QStringList{QStringLiteral(
                  "Webhook 地址无法解密（可能来自其他 Windows 账户或电脑），请重新输入并保存配置")});
    EXPECT_TRUE(store.unsealed_passwords_left_empty().isEmpty());
}

}  // namespace
