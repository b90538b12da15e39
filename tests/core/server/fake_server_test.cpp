// The fake server's RCON, which the graceful-stop tests lean on, checked with
// a client written here from the wire format.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <optional>

#include "platform/child_process.h"
#include "support/fake_program.h"
#include "support/qt_print.h"

namespace {

using namespace std::chrono_literals;
using Behaviour = QMap<QString, QString>;

constexpr qint32 ANSWER = 0;
constexpr qint32 COMMAND = 2;
// Shares the value 2 with COMMAND; only the direction of the packet tells the two apart.
constexpr qint32 LOGIN_ANSWER = 2;
constexpr qint32 LOGIN = 3;

// The space and the Chinese characters make the password pass through both the command line and
// the UTF-8 login packet.
const QString PASSWORD = QStringLiteral("geheim 密码");
// The password has to stay at the very end: a later test cuts it off by its length to get an empty
// one.
const QString RCON_ON = QStringLiteral(
                            "TheIsland_WP?listen?SessionName=Fake?Port=7777?QueryPort=8888?RCONPort=%1"
                            "?RCONEnabled=True?ServerPassword=?ServerAdminPassword=") +
                        PASSWORD;

struct Packet {
    qint32 id = 0;
    qint32 type = 0;
    QByteArray body;
    bool operator==(const Packet&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Packet.
void PrintTo(const Packet& packet, std::ostream* out) {
    *out << '{' << packet.id << ", " << packet.type << ", \"" << packet.body.toStdString() << "\"}";
}

// A blocking RCON connection for the test.
class RawRcon {
public:
    // Blocks until the connection stands, fails or 5 seconds have passed. The result is not
    // reported here; callers ask connected() or error().
    explicit RawRcon(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        socket_.waitForConnected(5000);
    }

    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    QAbstractSocket::SocketError error() const { return socket_.error(); }

    // Writes three little-endian numbers, the body and two zero bytes. The size leaves out its own
    // four bytes: "ListPlayers" has 11, so the size is 4 + 4 + 11 + 2 = 21 and 25 bytes go out.
    void send(qint32 id, qint32 type, const QByteArray& body) {
        QByteArray bytes(12, '\0');
        qToLittleEndian<qint32>(static_cast<qint32>(body.size()) + 10, bytes.data());
        qToLittleEndian<qint32>(id, bytes.data() + 4);
        qToLittleEndian<qint32>(type, bytes.data() + 8);
        // One zero byte ends the body, the other is the empty string that closes a packet.
        socket_.write(bytes + body + QByteArray(2, '\0'));
        socket_.waitForBytesWritten(5000);
    }

    // The next packet, or none within `timeout_ms`.
    std::optional<Packet> receive(int timeout_ms = 5000) {
        // One deadline for the whole packet, however many reads it takes.
        QDeadlineTimer deadline(timeout_ms);
        for (;;) {
            // TCP keeps no packet borders: a read may bring half a packet or several. The buffer
            // is therefore examined before any waiting, and a packet already received is returned
            // even with no time left.
            if (received_.size() >= 4) {
                const qint32 size = qFromLittleEndian<qint32>(received_.constData());
                if (received_.size() >= 4 + size) {
                    // For "No Players Connected" the size is 30: the body is the 20 bytes from
                    // offset 12, and 34 bytes leave the buffer.
                    Packet packet{qFromLittleEndian<qint32>(received_.constData() + 4),
                                  qFromLittleEndian<qint32>(received_.constData() + 8),
                                  received_.mid(12, size - 10)};
                    // Removes just this packet; what follows it stays for the next call.
                    received_.remove(0, 4 + size);
                    return packet;
                }
            }
            // A closed connection ends the wait like a timeout, so both give no packet.
            if (deadline.hasExpired() ||
                !socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                return std::nullopt;
            received_ += socket_.readAll();
        }
    }

    // Sends a login and returns the id of its answer (its empty first packet
    // has to carry the request's id).
    std::optional<qint32> login(const QString& password, qint32 id = 1) {
        send(id, LOGIN, password.toUtf8());
        const auto empty = receive();
        const auto answer = receive();
        // The first comparison also fails the login when no packet came at all. A refused password
        // is not such a failure: its answer is well formed and its id, -1, is returned.
        if (empty != Packet{id, ANSWER, {}} || !answer || answer->type != LOGIN_ANSWER) return std::nullopt;
        return answer->id;
    }

    // Takes the next packet whatever its id, so no earlier answer may be outstanding. Callers
    // compare the id themselves.
    std::optional<Packet> command(qint32 id, const QByteArray& text) {
        send(id, COMMAND, text);
        return receive();
    }

    bool closed_by_server() { return socket_.waitForDisconnected(5000); }

private:
    QTcpSocket socket_;
    // Bytes received but not yet returned, kept from one receive() to the next.
    QByteArray received_;
};

// The fake server in a server folder as the tool lays it out, started with
// `options` (%1 is the RCON port) as its first argument.
class FakeServer {
public:
    explicit FakeServer(const Behaviour& behaviour, const QString& options = RCON_ON) {
        install_fake_server(exe(), behaviour);
        // Created before the start because it is the working directory of the process.
        QDir().mkpath(path(QStringLiteral("ShooterGame")));
        auto started = platform::ChildProcess::start(
            QDir::toNativeSeparators(exe()).toStdString(),
            {options.arg(port).toStdString(), "-WinLiveMaxPlayers=70"},
            QDir::toNativeSeparators(path(QStringLiteral("ShooterGame"))).toStdString());
        process = std::move(started.process);
        // Reported without ending the test, as GoogleTest's fatal assertions cannot be used in a
        // constructor.
        if (!process)
            ADD_FAILURE() << started.error;
        else if (!wait_for_fake_runs(exe(), 1))
            ADD_FAILURE() << "the fake server did not start";
    }
    // Ends the process and waits for it before the program is removed, since Windows does not
    // delete the file of a running program.
    ~FakeServer() {
        if (process) {
            process->kill();
            process->wait_for(10s);
        }
        remove_fake_program(exe());
    }

    QString path(const QString& relative) const {
        return QDir(temp_.path() + QStringLiteral("/服务器 目录")).filePath(relative);
    }
    QString exe() const { return path(QStringLiteral("ShooterGame/Binaries/Win64/ArkAscendedServer.exe")); }
    QString log_file() const { return path(QStringLiteral("ShooterGame/Saved/Logs/ShooterGame.log")); }
    QString ark_file() const {
        return path(QStringLiteral("ShooterGame/Saved/SavedArks/TheIsland_WP/TheIsland_WP.ark"));
    }
    // A file that cannot be opened reads as empty, so a missing file and an empty one look the
    // same to the caller.
    QByteArray read(const QString& file) const {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // A connection that has logged in.
    std::unique_ptr<RawRcon> logged_in() {
        auto rcon = std::make_unique<RawRcon>(port);
        EXPECT_EQ(rcon->login(PASSWORD), 1);
        return rcon;
    }

    // Set before the constructor's body runs, which puts it into the command line.
    quint16 port = free_tcp_port();
    std::unique_ptr<platform::ChildProcess> process;

private:
    QTemporaryDir temp_;
};

// The second case has a leading space and lower case; the third has a known command as its second
// word, which must not count.
TEST(FakeServer, AnswersCommandsByTheirFirstWordInAnyCase) {
    const struct {
        Behaviour behaviour;
        QByteArray command;
        QByteArray answer;
    } cases[] = {
        {{}, "ListPlayers", "No Players Connected"},
        {{{QStringLiteral("players"), QStringLiteral("0. Ann, 0002\\n1. 李, 0003\\n")}},
         " listplayers",
         "0. Ann, 0002\n1. 李, 0003\n"},
        {{}, "Broadcast ListPlayers", "Server received, But no response!!"},
    };
    for (const auto& c : cases) {
        // A server for each case, as the behaviour is fixed when the fake is installed.
        FakeServer server(c.behaviour);
        EXPECT_EQ(server.logged_in()->command(9, c.command), (Packet{9, ANSWER, c.answer}))
            << c.command.toStdString();
    }
}

TEST(FakeServer, AWrongPasswordIsRefusedWithIdMinusOneAndACommandBeforeALoginClosesTheConnection) {
    FakeServer server({});
    RawRcon rcon(server.port);
    // The password's first word alone is refused, so a prefix is not enough. The same connection
    // may then try again.
    EXPECT_EQ(rcon.login(QStringLiteral("geheim"), 7), -1);
    EXPECT_EQ(rcon.login(PASSWORD, 8), 8);
    EXPECT_EQ(rcon.command(9, "ListPlayers"), (Packet{9, ANSWER, "No Players Connected"}));

    RawRcon anonymous(server.port);
    anonymous.send(1, COMMAND, "DoExit");
    EXPECT_TRUE(anonymous.closed_by_server());
    // The record holds the refused login, the good one and the command, but nothing of the
    // connection that never logged in.
    EXPECT_EQ(server.read(server.exe() + QStringLiteral(".rcon")),
              "login refused\nlogin ok\ncommand=ListPlayers\n");
    // The DoExit sent without a login has not ended the program.
    EXPECT_FALSE(server.process->poll());
}

TEST(FakeServer, SaveWorldIsAnsweredAfterSaveMsWithTheSaveWrittenWhileOtherConnectionsAreServed) {
    FakeServer server({{QStringLiteral("save_ms"), QStringLiteral("400")}});
    auto saving = server.logged_in();
    QElapsedTimer clock;
    clock.start();
    saving->send(5, COMMAND, "SaveWorld");
    // Sent without reading the first answer, to show that commands on one connection are handled
    // in turn.
    saving->send(6, COMMAND, "ListPlayers");

    // A second connection is answered within the 400 ms of the save; the two checks after it rely
    // on that, as neither file may exist yet.
    EXPECT_EQ(server.logged_in()->command(1, "ListPlayers"), (Packet{1, ANSWER, "No Players Connected"}));
    EXPECT_FALSE(QFile::exists(server.log_file()));
    EXPECT_FALSE(QFile::exists(server.ark_file()));

    EXPECT_EQ(saving->receive(), (Packet{5, ANSWER, "World Saved"}));
    EXPECT_GE(clock.elapsed(), 400);
    // Anchored at both ends, so the log holds exactly one line, ended by CRLF.
    const QRegularExpression line(
        QStringLiteral(R"(^\[\d{4}\.\d\d\.\d\d-\d\d\.\d\d\.\d\d:\d{3}\]\[  1\]World Save Complete\r\n$)"));
    EXPECT_TRUE(line.match(QString::fromUtf8(server.read(server.log_file()))).hasMatch())
        << server.read(server.log_file()).toStdString();
    EXPECT_FALSE(server.read(server.ark_file()).isEmpty());
    // The same connection's next command waited for the save.
    EXPECT_EQ(saving->receive(), (Packet{6, ANSWER, "No Players Connected"}));
}

TEST(FakeServer, ASaveLeavesWhatItIsToldTo) {
    const struct {
        QString leaves;
        bool log;
        bool ark;
    } cases[] = {{QStringLiteral("log"), true, false},
                 {QStringLiteral("ark"), false, true},
                 {QStringLiteral("both"), true, true},
                 {QStringLiteral("none"), false, false}};
    for (const auto& c : cases) {
        FakeServer server({{QStringLiteral("save_leaves"), c.leaves},
                           {QStringLiteral("save_answer"), QStringLiteral("已保存\\n")}});
        // The answer comes after the save, so the files can be checked without waiting. The fake
        // turns the escape in `save_answer` into a real line end.
        EXPECT_EQ(server.logged_in()->command(2, "saveworld"), (Packet{2, ANSWER, "已保存\n"}))
            << c.leaves.toStdString();
        EXPECT_EQ(QFile::exists(server.log_file()), c.log) << c.leaves.toStdString();
        EXPECT_EQ(QFile::exists(server.ark_file()), c.ark) << c.leaves.toStdString();
    }
}

TEST(FakeServer, DoExitEndsTheProgramWithItsExitCodeAfterExitMsUnlessItIsIgnored) {
    for (const bool ignored : {false, true}) {
        FakeServer server(
            {{QStringLiteral("exit_code"), QStringLiteral("3")},
             {QStringLiteral("exit_ms"), QStringLiteral("500")},
             {QStringLiteral("exit_answer"), QStringLiteral("Bye")},
             {QStringLiteral("ignore_doexit"), ignored ? QStringLiteral("1") : QStringLiteral("0")}});
        auto rcon = server.logged_in();
        EXPECT_EQ(rcon->command(2, "SaveWorld"), (Packet{2, ANSWER, "World Saved"}));
        EXPECT_EQ(rcon->command(3, "DoExit"), (Packet{3, ANSWER, "Bye"}));
        // An ignored DoExit is recorded too.
        EXPECT_EQ(fake_server_commands(server.exe()),
                  (QStringList{QStringLiteral("SaveWorld"), QStringLiteral("DoExit")}));
        // Half of the 500 ms of `exit_ms`: the answer has come but the program still runs.
        EXPECT_EQ(server.process->wait_for(250ms).outcome,
                  platform::ChildProcess::WaitResult::Outcome::TimedOut);

        // With DoExit ignored, 250 + 500 = 750 ms pass, beyond the 500 ms after which it would
        // have ended.
        const auto waited = server.process->wait_for(ignored ? 500ms : 5s);
        if (ignored) {
            EXPECT_EQ(waited.outcome, platform::ChildProcess::WaitResult::Outcome::TimedOut);
            // A Qt event loop does not stand in the way of a termination.
            ASSERT_FALSE(server.process->terminate());
            EXPECT_EQ(server.process->wait_for(5s).outcome,
                      platform::ChildProcess::WaitResult::Outcome::Ended);
        } else {
            ASSERT_EQ(waited.outcome, platform::ChildProcess::WaitResult::Outcome::Ended);
            EXPECT_EQ(waited.exit_code, 3);
            EXPECT_TRUE(rcon->closed_by_server());
        }
    }
}

TEST(FakeServer, NothingListensUnlessTheCommandLineTurnsRconOnAndThenItIsThePlainFake) {
    // Leaves "ServerAdminPassword=" with nothing after it, which must keep RCON off even though it
    // is enabled.
    const QString without_password = QString(RCON_ON).chopped(PASSWORD.size());
    const QString options[] = {
        QString(RCON_ON).remove(QStringLiteral("?RCONEnabled=True")),
        QString(RCON_ON).replace(QStringLiteral("RCONEnabled=True"), QStringLiteral("RCONEnabled=False")),
        without_password,
    };
    for (const QString& option : options) {
        FakeServer server({{QStringLiteral("linger_ms"), QStringLiteral("300")},
                           {QStringLiteral("exit_code"), QStringLiteral("4")}},
                          option);
        RawRcon rcon(server.port);
        EXPECT_EQ(rcon.error(), QAbstractSocket::ConnectionRefusedError) << option.toStdString();
        // Without RCON the fake just lingers for 300 ms and ends with its exit code, as no DoExit
        // can reach it.
        const auto waited = server.process->wait_for(5s);
        EXPECT_EQ(waited.outcome, platform::ChildProcess::WaitResult::Outcome::Ended) << option.toStdString();
        EXPECT_EQ(waited.exit_code, 4) << option.toStdString();
    }
}

TEST(FakeServer, ADelayedPortOpensLateAndASilentOneNeverAnswers) {
    FakeServer server({{QStringLiteral("rcon_delay_ms"), QStringLiteral("300")},
                       {QStringLiteral("rcon_silent"), QStringLiteral("1")}});
    // Tried as soon as the fake has recorded its run, while the 300 ms delay still keeps the port
    // closed.
    EXPECT_EQ(RawRcon(server.port).error(), QAbstractSocket::ConnectionRefusedError);
    std::unique_ptr<RawRcon> rcon;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // A new object for each attempt, because RawRcon connects only in its constructor.
            rcon = std::make_unique<RawRcon>(server.port);
            return rcon->connected();
        },
        5000));
    rcon->send(1, LOGIN, PASSWORD.toUtf8());
    EXPECT_EQ(rcon->receive(300), std::nullopt);
    // Even the correct password leaves no record on a silent port.
    EXPECT_FALSE(QFile::exists(server.exe() + QStringLiteral(".rcon")));
}

}  // namespace
