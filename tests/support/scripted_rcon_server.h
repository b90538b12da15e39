#pragma once

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/rcon/rcon_client.h"
#include "core/rcon/rcon_packet.h"

// An RCON server inside the test, on 127.0.0.1, whose every answer the test
// writes: for the client's own tests and for steps that talk to a server.

inline const QString SCRIPTED_RCON_PASSWORD = QStringLiteral("Geheim-密码-42");

// One connection to the scripted server.
struct Session {
    int index = 0;
    QTcpSocket* socket = nullptr;
    rcon::PacketReader reader;

    void answer(std::int32_t id, const QByteArray& body) {
        socket->write(rcon::encode({id, rcon::TYPE_RESPONSE_VALUE, body}));
    }
    void answer(std::int32_t id, const QString& body) { answer(id, body.toUtf8()); }
};

enum class Login { EmptyPacketFirst, AnswerAlone, Never };

// An RCON server on 127.0.0.1 that logs in the way `login` says and answers
// each command as `on_command` does: by default with one packet that names it.
// Every packet it receives is noted in `seen`, with the number of its connection.
class ScriptedServer {
public:
    explicit ScriptedServer(QString password = SCRIPTED_RCON_PASSWORD) : password_(std::move(password)) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { take_connections(); });
        if (!server_.listen(QHostAddress::LocalHost, 0)) ADD_FAILURE() << server_.errorString().toStdString();
    }

    quint16 port() const { return server_.serverPort(); }
    RconTarget target(const QString& password = SCRIPTED_RCON_PASSWORD) const {
        return {QStringLiteral("127.0.0.1"), port(), password};
    }
    int connections() const { return static_cast<int>(sessions_.size()); }
    Session& session(int index) { return *sessions_.at(static_cast<std::size_t>(index - 1)); }
    qsizetype commands_seen() const {
        return std::count_if(seen.begin(), seen.end(),
                             [](const QString& line) { return line.contains(QStringLiteral(" command ")); });
    }

    Login login = Login::EmptyPacketFirst;
    std::function<void(Session&, const rcon::Packet&)> on_command = [](Session& session,
                                                                       const rcon::Packet& packet) {
        session.answer(packet.id, QStringLiteral("answer to ") + QString::fromUtf8(packet.body));
    };
    QStringList seen;

private:
    void take_connections() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto session = std::make_unique<Session>();
            session->index = connections() + 1;
            session->socket = socket;
            Session* raw = session.get();
            sessions_.push_back(std::move(session));
            QObject::connect(socket, &QTcpSocket::readyRead, [this, raw] { read(*raw); });
        }
    }

    void read(Session& session) {
        session.reader.feed(session.socket->readAll());
        while (auto packet = session.reader.next()) {
            const QString body = QString::fromUtf8(packet->body);
            if (packet->type == rcon::TYPE_AUTH) {
                seen << QStringLiteral("%1 login %2").arg(session.index).arg(body);
                if (login == Login::Never) continue;
                const bool right = body == password_;
                if (login == Login::EmptyPacketFirst) session.answer(packet->id, QByteArray());
                session.socket->write(rcon::encode({right ? packet->id : -1, rcon::TYPE_AUTH_RESPONSE, {}}));
            } else {
                seen << QStringLiteral("%1 command %2").arg(session.index).arg(body);
                on_command(session, *packet);
            }
        }
    }

    QString password_;
    QTcpServer server_;
    std::vector<std::unique_ptr<Session>> sessions_;
};

