// Stand-in for the game server in tests that talk to it over RCON.
//
// It records its start and takes the plain keys of its behaviour file as
// fake_program does (see fake_program_behaviour.h). When its first argument,
// "<Map>?listen?Key=Value?...", holds RCONEnabled=True (in any case), a
// non-empty ServerAdminPassword and an RCONPort, it also speaks Source RCON on
// 127.0.0.1:<RCONPort>, and then runs until DoExit or until it is killed
// (linger_ms=N still ends it N ms after the start). Without those options it
// is the plain fake. More keys:
//   save_ms=N         SaveWorld is answered N ms after it arrives (default 0).
//                     Other connections are served meanwhile; later commands
//                     on the same connection wait for the answer.
//   save_leaves=WHAT  what a save writes when it is answered: log, ark, both
//                     (default) or none. log appends a "World Save Complete"
//                     line to <server>/ShooterGame/Saved/Logs/ShooterGame.log,
//                     ark rewrites <server>/ShooterGame/Saved/SavedArks/<Map>/<Map>.ark;
//                     <server> is three folders above the program.
//   save_answer=TEXT  the answer to SaveWorld (default "World Saved")
//   exit_ms=N         DoExit is answered, and the program ends N ms later
//                     (default 0) with its exit code, after create_file
//   exit_answer=TEXT  the answer to DoExit (default "Exiting...")
//   ignore_doexit=1   DoExit is answered but the program goes on
//   players=TEXT      the answer to ListPlayers (default "No Players Connected")
//   players_file=PATH the answer to ListPlayers is the file's text as it is
//                     when the command comes (players when it cannot be read)
//   rcon_silent=1     connections are taken and read, nothing is ever answered
//   rcon_delay_ms=N   the port opens only N ms after the start
// The server's own log, <server>/ShooterGame/Saved/Logs/ShooterGame.log, with
// or without RCON:
//   new_log=1         at the start the old log is set aside (ShooterGame_backup.log)
//                     and a new one begins with "Log file open, <time>"
//   log_utf16=1       the log is written as UTF-16 with a byte order mark
//   ready_ms=N        N ms after the start the log gets the line saying that
//                     the server is ready for players
// TEXT takes the escapes of stdout. Any other command is answered "Server
// received, But no response!!". Commands are told apart by their first word,
// in any case.
//
// "<its own path>.rcon" gets a line "login ok" or "login refused" for each
// login and a line "command=<text>" (escaped as the record) for each command
// on a logged-in connection, written at once.
//
// The start is recorded once the port is open (with rcon_delay_ms, once the
// wait for it has begun), so a test that has seen the record can connect.
// A port that cannot be opened ends the program with exit code 98 and the
// reason on the error stream. A command before a login and a malformed packet
// close their connection; packets of other types are ignored.
#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "fake_program_behaviour.h"
#include "platform/command_line.h"

namespace {

constexpr std::int32_t TYPE_ANSWER = 0;
constexpr std::int32_t TYPE_COMMAND = 2;
constexpr std::int32_t TYPE_LOGIN_ANSWER = 2;
constexpr std::int32_t TYPE_LOGIN = 3;
// Id, type and the two closing NULs; bodies of up to 4 KiB.
constexpr std::int32_t SMALLEST_PACKET = 10;
constexpr std::int32_t LARGEST_PACKET = SMALLEST_PACKET + 4096;
constexpr int PORT_TAKEN = 98;

QString from_utf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What the server's first argument says.
struct ServerOptions {
    std::string map;
    std::map<std::string, std::string> options;  // `listen` and the like have an empty value

    static ServerOptions parse(const std::string& argument) {
        ServerOptions parsed;
        std::size_t from = argument.find('?');
        parsed.map = argument.substr(0, from);
        while (from != std::string::npos) {
            const std::size_t to = argument.find('?', from + 1);
            const std::string option =
                argument.substr(from + 1, to == std::string::npos ? to : to - from - 1);
            const std::size_t eq = option.find('=');
            parsed.options[option.substr(0, eq)] =
                eq == std::string::npos ? std::string() : option.substr(eq + 1);
            from = to;
        }
        return parsed;
    }

    std::string option(const std::string& key) const {
        const auto it = options.find(key);
        return it == options.end() ? std::string() : it->second;
    }

    // The RCON port when RCON is on.
    std::optional<quint16> rcon_port() const {
        if (QString::fromStdString(option("RCONEnabled")).compare(u"true", Qt::CaseInsensitive) != 0)
            return {};
        if (option("ServerAdminPassword").empty()) return {};
        bool ok = false;
        const uint port = QString::fromStdString(option("RCONPort")).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) return {};
        return static_cast<quint16>(port);
    }
};

struct Packet {
    std::int32_t id = 0;
    std::int32_t type = 0;
    QByteArray body;
};

QByteArray encode(const Packet& packet) {
    QByteArray bytes(12, '\0');
    qToLittleEndian<std::int32_t>(static_cast<std::int32_t>(packet.body.size()) + SMALLEST_PACKET,
                                  bytes.data());
    qToLittleEndian<std::int32_t>(packet.id, bytes.data() + 4);
    qToLittleEndian<std::int32_t>(packet.type, bytes.data() + 8);
    return bytes + packet.body + QByteArray(2, '\0');
}

struct Connection {
    QPointer<QTcpSocket> socket;
    QByteArray received;
    bool logged_in = false;
    bool saving = false;  // the following packets wait for the save's answer
};

class RconServer {
public:
    RconServer(const fake::Start& start, const ServerOptions& options)
        : start_(start),
          password_(QByteArray::fromStdString(options.option("ServerAdminPassword"))),
          port_(*options.rcon_port()) {
        const QString server_dir =
            QFileInfo(from_utf8(start.self)).dir().filePath(QStringLiteral("../../.."));
        const QString saved = QDir::cleanPath(server_dir + QStringLiteral("/ShooterGame/Saved"));
        const QString map = from_utf8(options.map);
        log_file_ = saved + QStringLiteral("/Logs/ShooterGame.log");
        save_file_ = saved + QStringLiteral("/SavedArks/") + map + u'/' + map + QStringLiteral(".ark");
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { take_connections(); });
    }

    // Opens the port; false (with the reason on the error stream) when it cannot.
    bool listen() {
        if (server_.listen(QHostAddress::LocalHost, port_)) return true;
        std::cerr << "cannot listen on 127.0.0.1:" << port_ << ": " << server_.errorString().toStdString()
                  << std::endl;
        return false;
    }

    // Ends the program (once) with its exit code.
    void end() {
        if (ending_) return;
        ending_ = true;
        QCoreApplication::exit(fake::finish(start_));
    }

private:
    void take_connections() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto connection = std::make_shared<Connection>();
            connection->socket = socket;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] {
                connection->received += connection->socket->readAll();
                if (start_.text("rcon_silent") == "1")
                    connection->received.clear();
                else
                    serve(connection);
            });
        }
    }

    void serve(const std::shared_ptr<Connection>& connection) {
        while (!connection->saving && connected(*connection) && connection->received.size() >= 4) {
            const std::int32_t size = qFromLittleEndian<std::int32_t>(connection->received.constData());
            if (size < SMALLEST_PACKET || size > LARGEST_PACKET) return drop(*connection);
            if (connection->received.size() < 4 + size) return;
            const QByteArray bytes = connection->received.mid(4, size);
            connection->received.remove(0, 4 + size);
            if (!bytes.endsWith(QByteArray(2, '\0'))) return drop(*connection);
            handle(connection, {qFromLittleEndian<std::int32_t>(bytes.constData()),
                                qFromLittleEndian<std::int32_t>(bytes.constData() + 4),
                                bytes.mid(8, size - SMALLEST_PACKET)});
        }
    }

    void handle(const std::shared_ptr<Connection>& shared, const Packet& packet) {
        Connection& connection = *shared;
        if (packet.type == TYPE_LOGIN) {
            connection.logged_in = packet.body == password_;
            note(connection.logged_in ? "login ok" : "login refused");
            answer(connection, {packet.id, TYPE_ANSWER, {}});
            answer(connection, {connection.logged_in ? packet.id : -1, TYPE_LOGIN_ANSWER, {}});
            return;
        }
        if (packet.type != TYPE_COMMAND) return;
        if (!connection.logged_in) return drop(connection);
        note("command=" + fake::escape(packet.body.toStdString()));

        // As the game does, a command behind "admincheat" or "cheat" runs as itself.
        QList<QByteArray> words = packet.body.simplified().toLower().split(' ');
        while (words.size() > 1 && (words.first() == "admincheat" || words.first() == "cheat")) words.removeFirst();
        const QByteArray command = words.first();
        const auto reply = [&](const std::string& text) {
            answer(connection, {packet.id, TYPE_ANSWER, QByteArray::fromStdString(text)});
        };
        if (command == "saveworld") {
            // The save is written even when the connection is gone by then.
            connection.saving = true;
            QTimer::singleShot(start_.number("save_ms", 0), &server_, [this, shared, id = packet.id] {
                write_save();
                shared->saving = false;
                answer(*shared, {id, TYPE_ANSWER,
                                 QByteArray::fromStdString(start_.text("save_answer", "World Saved"))});
                serve(shared);
            });
        } else if (command == "doexit") {
            reply(start_.text("exit_answer", "Exiting..."));
            if (start_.text("ignore_doexit") != "1")
                QTimer::singleShot(start_.number("exit_ms", 0), &server_, [this] { end(); });
        } else if (command == "listplayers") {
            reply(players().toStdString());
        } else {
            reply("Server received, But no response!!");
        }
    }

    static bool connected(const Connection& connection) {
        return connection.socket && connection.socket->state() == QAbstractSocket::ConnectedState;
    }

    void answer(Connection& connection, const Packet& packet) {
        if (!connected(connection)) return;
        connection.socket->write(encode(packet));
        connection.socket->flush();
    }

    void drop(Connection& connection) { connection.socket->abort(); }

    QByteArray players() const {
        const std::string fallback = start_.text("players", "No Players Connected");
        if (const std::string path = start_.text("players_file"); !path.empty()) {
            QFile file(from_utf8(path));
            if (file.open(QIODevice::ReadOnly)) return file.readAll();
        }
        return QByteArray::fromStdString(fallback);
    }

    void note(const std::string& line) {
        QFile file(from_utf8(start_.self + ".rcon"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QByteArray::fromStdString(line + "\n"));
    }

    void write_save() {
        const std::string leaves = start_.text("save_leaves", "both");
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd-HH.mm.ss:zzz"));
        ++saves_;
        if (leaves == "log" || leaves == "both") {
            QDir().mkpath(QFileInfo(log_file_).path());
            QFile log(log_file_);
            if (log.open(QIODevice::WriteOnly | QIODevice::Append))
                log.write(QStringLiteral("[%1][%2]World Save Complete\r\n")
                              .arg(now)
                              .arg(saves_ % 1000, 3)
                              .toUtf8());
        }
        if (leaves == "ark" || leaves == "both") {
            QDir().mkpath(QFileInfo(save_file_).path());
            QFile ark(save_file_);
            if (ark.open(QIODevice::WriteOnly | QIODevice::Truncate))
                ark.write(QStringLiteral("save %1 at %2\n").arg(saves_).arg(now).toUtf8());
        }
    }

    const fake::Start& start_;
    const QByteArray password_;
    const quint16 port_;
    QString log_file_;
    QString save_file_;
    QTcpServer server_;
    int saves_ = 0;
    bool ending_ = false;
};

QString server_log_file(const fake::Start& start) {
    const QString server_dir = QFileInfo(from_utf8(start.self)).dir().filePath(QStringLiteral("../../.."));
    return QDir::cleanPath(server_dir + QStringLiteral("/ShooterGame/Saved/Logs/ShooterGame.log"));
}

QString log_time() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd-HH.mm.ss:zzz"));
}

void append_to_log(const fake::Start& start, const QString& line) {
    const QString path = server_log_file(start);
    QDir().mkpath(QFileInfo(path).path());
    QFile log(path);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    const QString text = line + QStringLiteral("\r\n");
    if (start.text("log_utf16") == "1") {
        QByteArray bytes;
        if (log.size() == 0) bytes.append("\xFF\xFE", 2);
        for (const QChar c : text) bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        log.write(bytes);
    } else {
        log.write(text.toUtf8());
    }
}

void act_on_log(const fake::Start& start) {
    if (start.text("new_log") == "1") {
        const QString path = server_log_file(start);
        const QString aside = QFileInfo(path).dir().filePath(QStringLiteral("ShooterGame_backup.log"));
        QFile::remove(aside);
        QFile::rename(path, aside);
        append_to_log(start, QStringLiteral("Log file open, ") + log_time());
    }
    if (const int ready = start.number("ready_ms", -1); ready >= 0) {
        std::thread([start, ready] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ready));
            append_to_log(start, QStringLiteral("[%1][  0]Server has completed startup and is now advertising for join")
                                     .arg(log_time()));
        }).detach();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const fake::Start start = fake::prepare(argc, argv);
    const auto arguments = platform::own_arguments(argc, argv);
    const ServerOptions options = ServerOptions::parse(arguments.empty() ? std::string() : arguments.front());
    act_on_log(start);
    if (!options.rcon_port()) {
        fake::announce(start);
        return fake::linger_and_finish(start);
    }

    QCoreApplication app(argc, argv);
    RconServer rcon(start, options);
    const int delay = start.number("rcon_delay_ms", 0);
    if (delay > 0) {
        QTimer::singleShot(delay, &app, [&] {
            if (!rcon.listen()) QCoreApplication::exit(PORT_TAKEN);
        });
    } else if (!rcon.listen()) {
        fake::announce(start);
        return PORT_TAKEN;
    }
    fake::announce(start);
    if (const int linger = start.number("linger_ms", -1); linger >= 0)
        QTimer::singleShot(linger, &app, [&] { rcon.end(); });
    return QCoreApplication::exec();
}
