// Posts to webhooks on 127.0.0.1: the embed as Discord takes it, the order
// of a burst, waits for "429", retries, and failures that are logged without
// the address and seldom.
#include "core/notify/webhook_sender.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include "core/notify/notification.h"
#include "core/config/webhook_address.h"
#include "support/local_http_server.h"
#include "support/manual_clock.h"
#include "support/qt_print.h"
#include "support/temp_app_dir.h"
#include "support/webhook_receiver.h"

namespace {

using namespace std::chrono_literals;
using Answer = WebhookReceiver::Answer;

class WebhookSenderTest : public ::testing::Test {
protected:
    QByteArray numbered(int n) { return QByteArray("{\"n\":") + QByteArray::number(n) + "}"; }
    std::vector<QByteArray> bodies(const WebhookReceiver& receiver) {
        std::vector<QByteArray> out;
        for (const auto& post : receiver.posts()) out.push_back(post.body);
        return out;
    }
    // No line names the address or its key.
    void expect_no_secret_in_log() {
        for (const QString& line : dir.log_lines) {
            EXPECT_FALSE(line.contains(QStringLiteral("secret-key"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("127.0.0.1"))) << line.toStdString();
        }
    }

    TempAppDir dir;
    ManualClock clock;
    WebhookReceiver receiver;
    WebhookSender sender{clock, dir.context.log};
};

TEST_F(WebhookSenderTest, TheEmbedNamesTheServerAndEventWithTheKindsColourAndTheTime) {
    const qint64 at_ms = clock.now_ms();
    const QByteArray body = embed_body(QStringLiteral("一号服"), NotificationKind::ServerCrashed,
                                       QStringLiteral("@everyone 退出代码: 7"), at_ms);
    sender.post(receiver.url(), body);
    ASSERT_TRUE(clock.run_until([&] { return sender.idle(); }, 10s));
    ASSERT_EQ(receiver.posts().size(), 1u);
    const auto& post = receiver.posts()[0];
    EXPECT_EQ(post.path, QByteArray("/api/webhooks/1/secret-key"));
    EXPECT_EQ(post.content_type, QByteArray("application/json"));
    const QJsonObject sent = QJsonDocument::fromJson(post.body).object();
    const QJsonObject embed = sent.value(QStringLiteral("embeds")).toArray().at(0).toObject();
    EXPECT_EQ(embed.value(QStringLiteral("title")).toString(), QStringLiteral("一号服：服务器崩溃"));
    EXPECT_EQ(embed.value(QStringLiteral("description")).toString(),
              QStringLiteral("\\@everyone 退出代码: 7"));
    EXPECT_EQ(embed.value(QStringLiteral("color")).toInt(), 0xE74C3C);
    const QDateTime at =
        QDateTime::fromString(embed.value(QStringLiteral("timestamp")).toString(), Qt::ISODateWithMs);
    EXPECT_EQ(at.toMSecsSinceEpoch(), at_ms);
    EXPECT_EQ(at.offsetFromUtc(), 0);
    // A player's name cannot ping the channel.
    EXPECT_EQ(
        sent.value(QStringLiteral("allowed_mentions")).toObject().value(QStringLiteral("parse")).toArray(),
        QJsonArray());
}

TEST(Notification, OutsideTextShowsInDiscordAsWritten) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"@everyone", u"\\@everyone"},
        {u"@here come", u"\\@here come"},
        {u"<@123456789> <@&42> <#7> <t:1700000000:R>",
         u"\\<\\@123456789\\> \\<\\@&42\\> \\<\\#7\\> \\<t:1700000000:R\\>"},
        {u"**bold** *it*", u"\\*\\*bold\\*\\* \\*it\\*"},
        {u"`code` ```block```", u"\\`code\\` \\`\\`\\`block\\`\\`\\`"},
        {u"[free gift](https://evil.example/x)", u"\\[free gift\\]\\(https\\://evil.example/x\\)"},
        {u"https://evil.example/x", u"https\\://evil.example/x"},
        {u"<https://evil.example>", u"\\<https\\://evil.example\\>"},
        {u"__under__ snake_case", u"\\_\\_under\\_\\_ snake\\_case"},
        {u"~~gone~~", u"\\~\\~gone\\~\\~"},
        {u"||spoiler||", u"\\|\\|spoiler\\|\\|"},
        {u"> quoted\n>>> all", u"\\> quoted\n\\>\\>\\> all"},
        {u"# Big\n-# small\n- item\n+ item", u"\\# Big\n\\-\\# small\n\\- item\n\\+ item"},
        {u"1. first\n 22. second", u"1\\. first\n 22\\. second"},
        {u"\\*not escaped\\*", u"\\\\\\*not escaped\\\\\\*"},
        {u"C:\\ARK\\Saved", u"C:\\\\ARK\\\\Saved"},
        // Other text stays bare; a mark is escaped even where it would do
        // nothing (Discord shows "\(" as "(").
        {u"玩家上线：Smith, John v1.2 (ok)", u"玩家上线：Smith, John v1.2 \\(ok\\)"},
        {u"退出代码: -1073741515", u"退出代码: \\-1073741515"},
        {u"", u""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(discord_literal(QString::fromUtf16(text)), QString::fromUtf16(expected))
            << QString::fromUtf16(text).toStdString();

    // In the embed: the server's name in the title and the text, cut to
    // what Discord takes.
    const QJsonObject embed =
        QJsonDocument::fromJson(embed_body(QStringLiteral("**一号服**"), NotificationKind::PlayerJoinedOrLeft,
                                           QStringLiteral("玩家上线：@everyone"), 0))
            .object()
            .value(QStringLiteral("embeds"))
            .toArray()
            .at(0)
            .toObject();
    EXPECT_EQ(embed.value(QStringLiteral("title")).toString(),
              QStringLiteral("\\*\\*一号服\\*\\*：玩家上线/下线"));
    EXPECT_EQ(embed.value(QStringLiteral("description")).toString(), QStringLiteral("玩家上线：\\@everyone"));
    const QJsonObject long_one =
        QJsonDocument::fromJson(embed_body(QString(300, u'_'), NotificationKind::Test,
                                           QStringLiteral("玩家上线：") + QString(3000, u'*'), 0))
            .object()
            .value(QStringLiteral("embeds"))
            .toArray()
            .at(0)
            .toObject();
    const QString title = long_one.value(QStringLiteral("title")).toString();
    EXPECT_EQ(title.size(), EMBED_TITLE_LIMIT);
    EXPECT_TRUE(title.startsWith(QStringLiteral("\\_\\_"))) << title.toStdString();
    EXPECT_TRUE(title.endsWith(QStringLiteral("…：测试消息"))) << title.toStdString();
    const QString description = long_one.value(QStringLiteral("description")).toString();
    EXPECT_EQ(description.size(), EMBED_DESCRIPTION_LIMIT);
    EXPECT_TRUE(description.endsWith(u'…'));
}

TEST(Notification, EachKindHasItsOwnWordsAndColour) {
    QStringList events;
    QList<int> colours;
    for (const auto kind :
         {NotificationKind::ServerReady, NotificationKind::ServerStopped, NotificationKind::ServerCrashed,
          NotificationKind::AutoRestart, NotificationKind::UpdateDone, NotificationKind::UpdateOrBackupFailed,
          NotificationKind::RestartReminder, NotificationKind::PlayerJoinedOrLeft, NotificationKind::Test}) {
        events << notification_style(kind).event;
        if (!colours.contains(notification_style(kind).colour)) colours << notification_style(kind).colour;
    }
    EXPECT_EQ(events, (QStringList{QStringLiteral("服务器就绪"), QStringLiteral("服务器停止"),
                                   QStringLiteral("服务器崩溃"), QStringLiteral("自动重启"),
                                   QStringLiteral("更新完成"), QStringLiteral("更新或备份失败"),
                                   QStringLiteral("计划重启提醒"), QStringLiteral("玩家上线/下线"),
                                   QStringLiteral("测试消息")}));
    EXPECT_EQ(colours.size(), events.size());
}

TEST_F(WebhookSenderTest, ABurstArrivesInOrderThroughARetryOfItsFirst) {
    receiver.answer_next({500});
    for (int n = 0; n < 5; ++n) sender.post(receiver.url(), numbered(n));
    ASSERT_TRUE(clock.run_until([&] { return sender.idle(); }, 30s));
    EXPECT_EQ(bodies(receiver), (std::vector<QByteArray>{numbered(0), numbered(0), numbered(1), numbered(2),
                                                         numbered(3), numbered(4)}));
    EXPECT_TRUE(dir.log_lines.isEmpty()) << dir.log_lines.join(u'|').toStdString();
}

TEST_F(WebhookSenderTest, TooManyRequestsWaitsForRetryAfterBeforeTheSameBodyAgain) {
    struct Case {
        const char* what;
        Answer answer;
        std::chrono::milliseconds wait;
    };
    const std::vector<Case> cases{
        {"a fraction in the body",
         {429, R"({"message": "You are being rate limited.", "retry_after": 0.6, "global": false})"},
         600ms},
        {"whole seconds in the header", {429, {}, {{"Retry-After", "2"}}}, 2000ms},
    };
    for (const Case& c : cases) {
        WebhookReceiver webhook;
        WebhookSender own(clock, dir.context.log);
        webhook.answer_next(c.answer);
        own.post(webhook.url(), numbered(1));
        own.post(webhook.url(), numbered(2));
        ASSERT_TRUE(clock.run_until([&] { return webhook.posts().size() == 1; }, 5s)) << c.what;
        // Longer than any answer takes on this machine, shorter than the wait.
        const qint64 answered = clock.now_ms();
        clock.run_until([] { return false; }, c.wait - 300ms, 10ms);
        EXPECT_EQ(webhook.posts().size(), 1u) << c.what;
        ASSERT_TRUE(clock.run_until([&] { return own.idle(); }, 5s)) << c.what;
        EXPECT_GE(clock.now_ms() - answered, c.wait.count() - 50) << c.what;
        EXPECT_EQ(bodies(webhook), (std::vector<QByteArray>{numbered(1), numbered(1), numbered(2)}))
            << c.what;
    }
    EXPECT_TRUE(dir.log_lines.isEmpty()) << dir.log_lines.join(u'|').toStdString();
}

TEST_F(WebhookSenderTest, AFailingWebhookIsTriedThreeTimesThenLoggedAtMostOnceAnHour) {
    for (int i = 0; i < 6; ++i)
        receiver.answer_next({404, R"({"message": "Unknown Webhook", "code": 10015})"});
    sender.post(receiver.url(), numbered(1));
    sender.post(receiver.url(), numbered(2));
    ASSERT_TRUE(clock.run_until([&] { return sender.idle(); }, 1min));
    EXPECT_EQ(receiver.posts().size(), 6u);
    EXPECT_EQ(dir.log_lines, QStringList{QStringLiteral("无法发送通知：服务器返回 HTTP 404")});

    clock.advance(WebhookSender::FAILURE_LOG_GAP);
    receiver.stop_listening();
    sender.post(receiver.url(), numbered(3));
    ASSERT_TRUE(clock.run_until([&] { return sender.idle(); }, 1min));
    EXPECT_EQ(dir.log_lines, (QStringList{QStringLiteral("无法发送通知：服务器返回 HTTP 404"),
                                          QStringLiteral("无法发送通知：连接被拒绝")}));
    expect_no_secret_in_log();
}

TEST_F(WebhookSenderTest, AWebhookThatNeverAnswersHoldsUpNothingElse) {
    for (int i = 0; i < 3; ++i) receiver.answer_next({.hangs = true});
    WebhookReceiver other;
    sender.post(receiver.url(), numbered(1));
    ASSERT_TRUE(clock.run_until([&] { return receiver.posts().size() == 1; }, 5s));
    // Another address, and whatever runs on this thread, go on meanwhile.
    sender.post(other.url(), numbered(2));
    ASSERT_TRUE(clock.run_until([&] { return other.posts().size() == 1; }, 5s));
    EXPECT_FALSE(sender.idle());

    const auto total = 3 * WebhookSender::ANSWER_WAIT + 2 * WebhookSender::RETRY_DELAY;
    ASSERT_TRUE(clock.run_until([&] { return sender.idle(); }, total + 5s, 250ms));
    EXPECT_EQ(receiver.posts().size(), 3u);
    EXPECT_EQ(dir.log_lines, QStringList{QStringLiteral("无法发送通知：15 秒内没有回应")});
    expect_no_secret_in_log();
}

TEST_F(WebhookSenderTest, ADeadWebhookKeepsTheNewestPostsAndSaysOnceThatItDropsTheOldest) {
    const QString dropping = QStringLiteral("通知队列已满，已丢弃最早的通知");
    struct Case {
        const char* what;
        Answer answer;
        QString failure;
    };
    const std::vector<Case> cases{
        {"never answers", {.hangs = true}, QStringLiteral("无法发送通知：15 秒内没有回应")},
        {"answers 500", {500}, QStringLiteral("无法发送通知：服务器返回 HTTP 500")},
    };
    const int extra = 50;
    const int total = static_cast<int>(WebhookSender::MAX_QUEUED) + extra;
    for (const Case& c : cases) {
        dir.log_lines.clear();
        WebhookReceiver webhook;
        WebhookSender own(clock, dir.context.log);
        for (int i = 0; i <= WebhookSender::RETRIES; ++i) webhook.answer_next(c.answer);
        QObject context;
        QStringList outcomes;
        own.post(webhook.url(), numbered(0));
        // The oldest waiting post reports: it hears why it went.
        own.post(webhook.url(), numbered(1), &context, [&](const QString& failure) { outcomes << failure; });
        for (int n = 2; n < total; ++n) own.post(webhook.url(), numbered(n));
        EXPECT_EQ(dir.log_lines, QStringList{dropping}) << c.what;

        // The first post fails at leisure, then the rest go quickly.
        ASSERT_TRUE(clock.run_until([&] { return dir.log_lines.size() == 2; }, 2min, 250ms)) << c.what;
        ASSERT_TRUE(clock.run_until([&] { return own.idle(); }, 1min)) << c.what;
        std::vector<QByteArray> expected(WebhookSender::RETRIES + 1, numbered(0));
        for (int n = extra + 1; n < total; ++n) expected.push_back(numbered(n));
        EXPECT_EQ(bodies(webhook), expected) << c.what;
        EXPECT_EQ(outcomes, QStringList{QStringLiteral("通知队列已满")}) << c.what;
        EXPECT_EQ(dir.log_lines, (QStringList{dropping, c.failure})) << c.what;

        // The queue has emptied: the next run of drops is told again.
        webhook.answer_next({.hangs = true});
        for (int n = 0; n <= static_cast<int>(WebhookSender::MAX_QUEUED); ++n)
            own.post(webhook.url(), numbered(n));
        EXPECT_EQ(dir.log_lines, (QStringList{dropping, c.failure, dropping})) << c.what;
    }
    expect_no_secret_in_log();
}

TEST_F(WebhookSenderTest, AReportedPostTellsItsOutcomeAndLogsNothing) {
    QStringList outcomes;
    QObject context;
    receiver.answer_next({500});
    receiver.answer_next({500});
    receiver.answer_next({500});
    sender.post(receiver.url(), numbered(1), &context, [&](const QString& failure) { outcomes << failure; });
    sender.post(receiver.url(), numbered(2), &context, [&](const QString& failure) { outcomes << failure; });
    ASSERT_TRUE(clock.run_until([&] { return sender.idle(); }, 1min));
    EXPECT_EQ(outcomes, (QStringList{QStringLiteral("服务器返回 HTTP 500"), QString()}));
    EXPECT_TRUE(dir.log_lines.isEmpty());
}

TEST(WebhookAddress, OnlyHttpsOrThisMachinesHttpIsTaken) {
    const std::vector<std::pair<const char*, bool>> cases{
        {"https://discord.com/api/webhooks/123/abc", true},
        {"https://discordapp.com/api/webhooks/123/abc?wait=true", true},
        {"http://127.0.0.1:8080/hook", true},
        {"http://discord.com/api/webhooks/123/abc", false},
        {"http://localhost:8080/hook", false},
        {"http://127.0.0.2/hook", false},
        {"ftp://discord.com/hook", false},
        {"discord.com/api/webhooks/123/abc", false},
        {"https://", false},
        {"https://user:pass@discord.com/hook", false},
        {" https://discord.com/api/webhooks/123/abc", false},
        {"https://discord.com/api/webhooks/1 2", false},
        {"file:///C:/hook", false},
    };
    for (const auto& [address, ok] : cases) {
        const QString text = QString::fromUtf8(address);
        EXPECT_EQ(webhook_address_ok(text), ok) << address;
        EXPECT_EQ(webhook_address_problem(text), ok ? QString() : QStringLiteral("Webhook 地址无效"))
            << address;
    }
    EXPECT_EQ(webhook_address_problem(QString()), QString());
}

}  // namespace
