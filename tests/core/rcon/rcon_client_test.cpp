/*
 * Runs an RconClient against a scripted RCON server over real local sockets, with the client's
 * time limits on a clock that the tests move by hand. Harness collects the replies in order, and
 * settle() pumps the event loop and the clock together. The scripted server notes each login and
 * command with its connection's number, so a test compares what the callbacks got with what went
 * over the wire. Where an exact moment counts, a test first waits in real time for the packets and
 * only then moves the clock.
 */
#include "core/rcon/rcon_client.h"

#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/rcon/rcon_packet.h"
#include "support/closed_port.h"
#include "support/manual_clock.h"
#include "support/qt_print.h"
#include "support/scripted_rcon_server.h"

namespace {

using namespace std::chrono_literals;

const QString PASSWORD = SCRIPTED_RCON_PASSWORD;
const QString NO_OUTPUT = QStringLiteral("Server received, But no response!!");
// These error texts are compared word for word with what the client reports, so a change of
// wording there has to be made here too.
const QString WRONG_PASSWORD = QStringLiteral("RCON 登录失败：管理员密码错误");
const QString ANSWER_TIMEOUT = QStringLiteral("等待 RCON 回应超时");
const QString CLOSED = QStringLiteral("RCON 连接被服务器关闭");
const QString MALFORMED = QStringLiteral("收到格式错误的 RCON 数据包");

// Clock time, not real time: the timeout case passes these ten seconds with two advance() calls.
constexpr auto ANSWER_WAIT = 10s;

// A reply as Harness::texts() shows a failed one.
QString failed(const QString& error) { return QStringLiteral("error: ") + error; }

// A packet whose last two bytes are not NUL.
QByteArray without_terminator(QByteArray packet) {
    // The two bytes cut off are replaced by two others, so the length still agrees with the size
    // field and the terminator is the only thing wrong. For "abc" the frame stays 4 + 4 + 4 + 3 +
    // 2 = 17 bytes.
    packet.chop(2);
    return packet + "ab";
}

// A client on a clock the test moves, whose answers are collected in order.
struct Harness {
    explicit Harness(const RconTarget& target) { client->set_target(target); }
    // Runs at the end of each test, or of each round of a table, so the errors collected are
    // searched for the password without the test asking.
    ~Harness() {
        for (const RconReply& reply : replies)
            EXPECT_FALSE(reply.error.contains(PASSWORD)) << reply.error.toStdString();
    }

    void send(const QString& command, std::chrono::milliseconds answer_timeout = ANSWER_WAIT) {
        client->send(command, answer_timeout, &context,
                     [this](const RconReply& reply) { replies.push_back(reply); });
    }
    // Lets real time pass for the sockets and clock time in steps of `step`,
    // until `count` answers are in.
    bool settle(std::size_t count, std::chrono::milliseconds step = RconClient::Timing{}.quiet) {
        // qWaitFor runs the event loop between calls of the predicate, for at most two real
        // seconds. The count is read before the clock moves, so the clock is left alone when
        // enough answers are in, and again afterwards, since the advance itself can complete an
        // answer.
        return QTest::qWaitFor(
            [&] {
                if (replies.size() >= count) return true;
                clock.advance(step);
                return replies.size() >= count;
            },
            2000);
    }
    std::vector<QString> texts() const {
        std::vector<QString> all;
        for (const RconReply& reply : replies) all.push_back(reply.ok() ? reply.text : failed(reply.error));
        return all;
    }

    ManualClock clock;
    QObject context;
    std::unique_ptr<RconClient> client = std::make_unique<RconClient>(clock);
    std::vector<RconReply> replies;
};

TEST(RconClient, LoginsEndInTheFirstAnswerOrFailEveryQueuedCommandAlike) {
    const struct {
        const char* name;
        Login login;
        QString password;
        bool listening;
        QString error;  // with %1 for the address; empty when the login succeeds
    } cases[] = {
        {"empty packet before the answer", Login::EmptyPacketFirst, PASSWORD, true, {}},
        {"answer alone", Login::AnswerAlone, PASSWORD, true, {}},
        {"wrong password", Login::EmptyPacketFirst, QStringLiteral("falsch"), true, WRONG_PASSWORD},
        {"wrong password, answer alone", Login::AnswerAlone, QStringLiteral("falsch"), true, WRONG_PASSWORD},
        {"no login answer", Login::Never, PASSWORD, true, QStringLiteral("RCON 登录超时 (%1)")},
        {"nobody listening", Login::EmptyPacketFirst, PASSWORD, false,
         QStringLiteral("无法连接 RCON (%1)：连接被拒绝")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server accepts the case's password while the client logs in with the one from
        // target(), so "falsch" makes the two differ.
        ScriptedServer server(c.password);
        server.login = c.login;
        const ClosedTcpPort closed;
        const RconTarget target =
            c.listening ? server.target() : RconTarget{QStringLiteral("127.0.0.1"), closed.port(), PASSWORD};
        Harness h(target);
        h.send(QStringLiteral("SaveWorld"));
        h.send(QStringLiteral("ListPlayers"));
        // The login has a time limit of its own; an answer is done once the server falls quiet.
        ASSERT_TRUE(h.settle(2, 250ms));

        if (c.error.isEmpty()) {
            EXPECT_EQ(h.texts(), (std::vector<QString>{QStringLiteral("answer to SaveWorld"),
                                                       QStringLiteral("answer to ListPlayers")}));
            EXPECT_EQ(server.seen, (QStringList{QStringLiteral("1 login ") + PASSWORD,
                                                QStringLiteral("1 command SaveWorld"),
                                                QStringLiteral("1 command ListPlayers")}));
        } else {
            // The wrong-password text has no %1, and arg() leaves such a text as it is; the other
            // errors name address and port.
            const QString error = failed(c.error.arg(QStringLiteral("127.0.0.1:%1").arg(target.port)));
            EXPECT_EQ(h.texts(), (std::vector<QString>{error, error}));
            EXPECT_EQ(server.commands_seen(), 0);
            // The client is idle: nothing is tried again on its own.
            QTest::qWait(20);
            h.clock.advance(1min);
            EXPECT_EQ(h.replies.size(), 2u);
            // Zero when nobody listens, one in the other failures; two would mean another attempt.
            EXPECT_LE(server.connections(), 1);
        }
    }
}

TEST(RconClient, CommandsGoOutOneAtATimeAndAnAnswerIsTheirsByItsId) {
    ScriptedServer server;
    // Each command draws three packets: one with the id before it, one with its own id but the
    // type of a login answer, and the real answer. Only the last may reach the callback, so id and
    // type both have to fit.
    server.on_command = [](Session& session, const rcon::Packet& packet) {
        // A late answer to an earlier command comes first; it is not this one's.
        session.answer(packet.id - 1, QStringLiteral("stale"));
        session.socket->write(rcon::encode({packet.id, rcon::TYPE_AUTH_RESPONSE, "not an answer"}));
        const QString command = QString::fromUtf8(packet.body);
        session.answer(packet.id, command == QStringLiteral("SaveWorld")
                                      ? NO_OUTPUT
                                      : QStringLiteral("回声：") + command);
    };
    Harness h(server.target());
    // Too long for a packet: it fails without going out.
    h.send(QStringLiteral("ServerChat ") + QString(rcon::MAX_BODY_SIZE - 10, QLatin1Char('x')));
    const QStringList commands = {QStringLiteral("SaveWorld"), QStringLiteral("ServerChat 你好，世界"),
                                  QStringLiteral("ListPlayers")};
    for (const QString& command : commands) h.send(command);

    for (qsizetype k = 1; k <= commands.size(); ++k) {
        // Only real time passes here. Even when the answer to command k has arrived, its quiet
        // interval cannot end while the clock stands still.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.commands_seen() == k; }, 2000)) << k;
        // Until the answer is done, the next command waits.
        QTest::qWait(20);
        EXPECT_EQ(server.commands_seen(), k);
        // The over-long command's failure counts as the first reply, so while command k is open
        // there are 1 + (k - 1) = k of them.
        EXPECT_EQ(h.replies.size(), static_cast<std::size_t>(k));
        ASSERT_TRUE(h.settle(static_cast<std::size_t>(k + 1)));
    }
    EXPECT_EQ(h.texts(),
              (std::vector<QString>{failed(QStringLiteral("RCON 命令过长 (4097 字节，最多 4096 字节)")),
                                    NO_OUTPUT, QStringLiteral("回声：ServerChat 你好，世界"),
                                    QStringLiteral("回声：ListPlayers")}));
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.seen.mid(1), (QStringList{QStringLiteral("1 command SaveWorld"),
                                               QStringLiteral("1 command ServerChat 你好，世界"),
                                               QStringLiteral("1 command ListPlayers")}));
}

TEST(RconClient, AnAnswerInSeveralPacketsIsGatheredUntilTheServerFallsQuiet) {
    ScriptedServer server;
    // Zero means that no command has arrived yet; the wait below relies on the command's id being
    // something else.
    std::int32_t id = 0;
    server.on_command = [&](Session&, const rcon::Packet& packet) { id = packet.id; };
    Harness h(server.target());
    h.send(QStringLiteral("ListPlayers"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return id != 0; }, 2000));

    // "玩" is cut between the packets: the text is decoded from their bodies joined.
    const QByteArray text = QStringLiteral("0. 张三, 123\n1. 玩家, 456\n").toUtf8();
    // The character takes three bytes in UTF-8 and starts at byte 18, so the cut at 19 leaves one
    // byte in the first packet and two in the second. Decoding each body alone would spoil it.
    const qsizetype cut = text.indexOf(QStringLiteral("玩").toUtf8()) + 1;
    const QByteArray second = rcon::encode({id, rcon::TYPE_RESPONSE_VALUE, text.sliced(cut)});
    // Waits until the bytes have left the server's socket, then gives the client 20 ms of real
    // time to read them. The clock does not move, so an interval that a piece starts begins at a
    // known clock time.
    const auto deliver = [&](const QByteArray& bytes) {
        server.session(1).socket->write(bytes);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.session(1).socket->bytesToWrite() == 0; }, 2000));
        QTest::qWait(20);
    };
    const auto quiet = RconClient::Timing{}.quiet;

    deliver(rcon::encode({id, rcon::TYPE_RESPONSE_VALUE, text.first(cut)}));
    h.clock.advance(quiet - 1ms);
    EXPECT_TRUE(h.replies.empty());
    // The second packet arrives in two pieces, the quiet interval starts again from it.
    deliver(second.first(6));
    deliver(second.sliced(6));
    // After this step 2 * quiet - 2 ms have passed since the first packet. Had the second one not
    // restarted the interval, the answer would be done 1 ms into the step.
    h.clock.advance(quiet - 1ms);
    EXPECT_TRUE(h.replies.empty());
    h.clock.advance(1ms);
    ASSERT_EQ(h.replies.size(), 1u);
    EXPECT_EQ(h.texts(), (std::vector<QString>{QString::fromUtf8(text)}));
}

TEST(RconClient, AFaultEndsOnlyTheCommandInFlightAndTheNextGoesOutOnAFreshConnection) {
    // The numbers behind the table: "partial" makes a frame of 21 bytes, of which first(15) keeps
    // the 12 bytes of size, id and type and three of the body. The oversized body of 1048576 - 10
    // + 1 bytes gets 10 more for id, type and terminator, which gives the 1048577 in the message.
    // The hex frame claims 9 bytes, one less than an empty packet needs.
    const struct {
        const char* name;
        // What the server sends to the first command before it closes, if it does.
        QByteArray bytes;
        bool close;
        QString first;  // the first command's reply
    } cases[] = {
        {"no answer", {}, false, failed(ANSWER_TIMEOUT)},
        {"closed at once", {}, true, failed(CLOSED)},
        {"closed in the middle of a packet",
         rcon::encode({0, rcon::TYPE_RESPONSE_VALUE, "partial"}).first(15), true, failed(CLOSED)},
        {"closed in the middle of the size", rcon::encode({0, rcon::TYPE_RESPONSE_VALUE, {}}).first(2), true,
         failed(CLOSED)},
        // As the server does when a command shuts it down: the answer stands.
        {"answered, then closed", rcon::encode({0, rcon::TYPE_RESPONSE_VALUE, "Exiting..."}), true,
         QStringLiteral("Exiting...")},
        {"an answer beyond the protocol's 4 KiB, then closed",
         rcon::encode({0, rcon::TYPE_RESPONSE_VALUE, QByteArray(20'000, 'x')}), true, QString(20'000, u'x')},
        {"oversized packet",
         rcon::encode({0, rcon::TYPE_RESPONSE_VALUE,
                       QByteArray(rcon::MAX_RECEIVED_PACKET_SIZE - rcon::MIN_PACKET_SIZE + 1, 'x')}),
         false, failed(QStringLiteral("收到过大的 RCON 数据包 (1048577 字节)"))},
        {"size below the minimum",
         QByteArray::fromHex("09000000"
                             "00000000"
                             "00000000"
                             "00"),
         false, failed(MALFORMED)},
        {"terminator missing", without_terminator(rcon::encode({0, rcon::TYPE_RESPONSE_VALUE, "abc"})), false,
         failed(MALFORMED)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        // The first connection plays out the case and later ones answer properly, so "second"
        // succeeds only if the client has given up the connection with the fault.
        server.on_command = [&](Session& session, const rcon::Packet& packet) {
            if (session.index > 1) {
                session.answer(packet.id, QStringLiteral("fine"));
                return;
            }
            // The table's packets carry the id of the command they answer.
            QByteArray bytes = c.bytes;
            // The id sits behind the four bytes of the size. Pieces shorter than eight bytes have
            // no room for one and go out as they are. The table's own bytes stay untouched, as
            // this works on a copy.
            if (bytes.size() >= 8) qToLittleEndian(packet.id, bytes.data() + 4);
            session.socket->write(bytes);
            if (c.close) session.socket->disconnectFromHost();
        };
        Harness h(server.target());
        h.send(QStringLiteral("first"), ANSWER_WAIT);
        h.send(QStringLiteral("second"), ANSWER_WAIT);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.commands_seen() == 1; }, 2000));

        if (c.first.endsWith(ANSWER_TIMEOUT)) {
            // Counted from the moment the command went out.
            h.clock.advance(ANSWER_WAIT - 1ms);
            EXPECT_TRUE(h.replies.empty());
            h.clock.advance(1ms);
            EXPECT_EQ(h.replies.size(), 1u);
        }
        // Everything else ends the command without the clock: an answer the
        // server closed after stands without the quiet interval.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !h.replies.empty(); }, 2000));
        ASSERT_TRUE(h.settle(2));
        EXPECT_EQ(h.texts(), (std::vector<QString>{c.first, QStringLiteral("fine")}));
        // "first" appears once, even where the connection closed without an answer: a command sent
        // on a connection fresh from its login is not repeated.
        EXPECT_EQ(server.seen,
                  (QStringList{QStringLiteral("1 login ") + PASSWORD, QStringLiteral("1 command first"),
                               QStringLiteral("2 login ") + PASSWORD, QStringLiteral("2 command second")}));
    }
}

TEST(RconClient, AConnectionClosedWhileIdleOrForAnotherTargetIsOpenedAgainWithoutAnError) {
    ScriptedServer server;
    ScriptedServer other(QStringLiteral("anderes"));
    Harness h(server.target());
    h.send(QStringLiteral("first"));
    ASSERT_TRUE(h.settle(1));

    QTcpSocket* idle = server.session(1).socket;
    // The server closes while nothing is in flight. Once its side is down, another 20 ms let the
    // client notice, which must not produce a reply.
    idle->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle->state() == QAbstractSocket::UnconnectedState; }, 2000));
    QTest::qWait(20);
    EXPECT_EQ(h.replies.size(), 1u);
    h.send(QStringLiteral("second"));
    ASSERT_TRUE(h.settle(2));

    // Queued for the old target, sent to the new one.
    h.send(QStringLiteral("third"));
    // The event loop has not run since send(), so the command is still queued and goes to the new
    // target. Had it gone out already, it would fail, as the test with DoExit shows.
    h.client->set_target(other.target(QStringLiteral("anderes")));
    ASSERT_TRUE(h.settle(3));

    EXPECT_EQ(h.texts(),
              (std::vector<QString>{QStringLiteral("answer to first"), QStringLiteral("answer to second"),
                                    QStringLiteral("answer to third")}));
    EXPECT_EQ(server.seen,
              (QStringList{QStringLiteral("1 login ") + PASSWORD, QStringLiteral("1 command first"),
                           QStringLiteral("2 login ") + PASSWORD, QStringLiteral("2 command second")}));
    EXPECT_EQ(other.seen,
              (QStringList{QStringLiteral("1 login anderes"), QStringLiteral("1 command third")}));
}

// The server closes an idle connection just as the next command goes out on
// it: that command goes once more on a fresh connection. A close without an
// answer there too is an error; no third try.
TEST(RconClient, ACommandLostAsTheServerClosesAnIdleConnectionIsSentOnceMore) {
    ScriptedServer server;
    Harness h(server.target());
    h.send(QStringLiteral("first"));
    ASSERT_TRUE(h.settle(1));
    // Set only after "first" was answered, so connection 1 has been used and is idle when it drops
    // "second". Later connections answer.
    server.on_command = [](Session& session, const rcon::Packet& packet) {
        if (session.index == 1) {
            session.socket->disconnectFromHost();
            return;
        }
        session.answer(packet.id, QStringLiteral("answer to ") + QString::fromUtf8(packet.body));
    };
    h.send(QStringLiteral("second"));
    ASSERT_TRUE(h.settle(2));
    EXPECT_EQ(h.texts(),
              (std::vector<QString>{QStringLiteral("answer to first"), QStringLiteral("answer to second")}));
    EXPECT_EQ(server.seen,
              (QStringList{QStringLiteral("1 login ") + PASSWORD, QStringLiteral("1 command first"),
                           QStringLiteral("1 command second"), QStringLiteral("2 login ") + PASSWORD,
                           QStringLiteral("2 command second")}));

    // From here each connection closes on the command. "third" is lost on connection 2, which was
    // idle, goes out again on connection 3 and is lost there as well.
    server.on_command = [](Session& session, const rcon::Packet&) { session.socket->disconnectFromHost(); };
    h.send(QStringLiteral("third"));
    ASSERT_TRUE(h.settle(3));
    EXPECT_EQ(h.replies[2].error, CLOSED);
    // "first" once, "second" twice and "third" twice make 5; another try would make it 6.
    EXPECT_EQ(server.commands_seen(), 5);
}

TEST(RconClient, ACommandInFlightWhenTheTargetChangesFailsAndIsNotSentAgain) {
    ScriptedServer server;
    server.on_command = [](Session&, const rcon::Packet&) {};
    ScriptedServer other;
    Harness h(server.target());
    h.send(QStringLiteral("DoExit"));
    // Makes sure that DoExit has reached the server; a command still queued would move to the new
    // target instead of failing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.commands_seen() == 1; }, 2000));
    h.send(QStringLiteral("ListPlayers"));
    h.client->set_target(other.target());
    ASSERT_TRUE(h.settle(2));
    EXPECT_EQ(h.texts(), (std::vector<QString>{failed(QStringLiteral("RCON 连接设置已更改，命令已中断")),
                                               QStringLiteral("answer to ListPlayers")}));
    EXPECT_EQ(other.seen,
              (QStringList{QStringLiteral("1 login ") + PASSWORD, QStringLiteral("1 command ListPlayers")}));
}

TEST(RconClient, CallbacksOfAGoneContextACancelOrAGoneClientAreNeverMade) {
    ScriptedServer server;
    server.on_command = [](Session&, const rcon::Packet&) {};  // nothing is ever answered
    Harness h(server.target());

    // A context destroyed meanwhile: its command is failed without a call.
    auto short_lived = std::make_unique<QObject>();
    int calls_to_gone = 0;
    h.client->send(QStringLiteral("first"), 1s, short_lived.get(),
                   [&](const RconReply&) { ++calls_to_gone; });
    h.send(QStringLiteral("second"), 1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.commands_seen() == 1; }, 2000));
    short_lived.reset();
    // The single reply is that of "second", which runs into its own time limit once "first" is out
    // of the way.
    ASSERT_TRUE(h.settle(1));
    EXPECT_EQ(calls_to_gone, 0);
    EXPECT_EQ(h.texts(), (std::vector<QString>{failed(ANSWER_TIMEOUT)}));

    // cancel_all drops the one in flight and the queued ones.
    h.send(QStringLiteral("third"), 1s);
    h.send(QStringLiteral("fourth"), 1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.commands_seen() == 3; }, 2000));
    h.client->cancel_all();
    // Far beyond the one-second limits, so a timer left running would report a timeout here.
    h.clock.advance(1min);
    QTest::qWait(20);
    EXPECT_EQ(h.replies.size(), 1u);

    // The client destroyed from one command's callback, called from the
    // socket's signal, others queued behind it.
    server.on_command = [](Session& session, const rcon::Packet&) {
        // The client refuses this packet by its size, so the id of 0 does not matter, and it fails
        // the command as the bytes arrive, without the clock. That puts the callback inside the
        // socket's signal.
        session.socket->write(
            rcon::encode({0, rcon::TYPE_RESPONSE_VALUE,
                          QByteArray(rcon::MAX_RECEIVED_PACKET_SIZE - rcon::MIN_PACKET_SIZE + 1, 'x')}));
    };
    int later_calls = 0;
    // The client is deleted while it is still in the middle of making this call, so after a
    // callback it may not touch its own members without knowing that it still exists.
    h.client->send(QStringLiteral("fifth"), 1s, &h.context, [&](const RconReply&) { h.client.reset(); });
    h.client->send(QStringLiteral("sixth"), 1s, &h.context, [&](const RconReply&) { ++later_calls; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.client == nullptr; }, 2000));
    // "first", "second", "third" and "fifth" went out; "fourth" was cancelled and "sixth" went
    // with the client.
    EXPECT_EQ(server.commands_seen(), 4);

    // Destroyed while logging in with commands waiting.
    server.login = Login::Never;
    h.client = std::make_unique<RconClient>(h.clock);
    h.client->set_target(server.target());
    const qsizetype seen_before = server.seen.size();
    // Without a context no other object's end can silence this callback; deleting the client has
    // to do it.
    h.client->send(QStringLiteral("seventh"), 1s, nullptr, [&](const RconReply&) { ++later_calls; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.seen.size() == seen_before + 1; }, 2000));
    h.client.reset();
    h.clock.advance(1min);
    QTest::qWait(20);
    EXPECT_EQ(later_calls, 0);
    EXPECT_EQ(h.replies.size(), 1u);
}

}  // namespace
