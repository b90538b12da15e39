#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>
#include <vector>

// A tiny HTTP/1.1 responder on 127.0.0.1, on the thread that makes it: each
// GET of a path gets the answer served for it (404 for any other); the
// connection stays for the next request unless the answer ends by closing
// it. Enough for a client under test, nothing more: no ranges, no chunks.
class LocalHttpServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body{};
        std::vector<std::pair<QByteArray, QByteArray>> headers{};  // beside Content-Length
        enum class Ending {
            Whole,     // Content-Length, the body, the end
            CutShort,  // Content-Length of `declared_length`, the body, the end
            NoLength,  // no Content-Length: the body, then the end marks its end
            Stall,     // Content-Length of `declared_length`, the body, then silence
        } ending = Ending::Whole;
        qint64 declared_length = -1;
    };

    LocalHttpServer() {
        if (!server_.listen(QHostAddress::LocalHost, 0)) qFatal("cannot listen on 127.0.0.1");
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_request(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    void serve(const QByteArray& path, Answer answer) { answers_[path] = std::move(answer); }
    // A redirect from `path` to `location` (absolute or not).
    void redirect(const QByteArray& path, const QByteArray& location, int status = 302) {
        serve(path, {status, {}, {{"Location", location}}});
    }
    QString url(const QByteArray& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QString::fromLatin1(path));
    }
    int requests(const QByteArray& path) const { return requests_.value(path); }

private:
    void on_request(QTcpSocket* socket) {
        QByteArray& request = pending_[socket];
        request += socket->readAll();
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> first = request.left(request.indexOf("\r\n")).split(' ');
        // A client that keeps the connection sends its next request on it.
        request.remove(0, end + 4);
        const QByteArray path = first.size() > 1 ? first[1] : QByteArray();
        ++requests_[path];
        const Answer answer = answers_.value(path, Answer{404, "not here"});

        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " " + reason(answer.status) + "\r\n";
        for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
        if (answer.ending != Answer::Ending::NoLength) {
            const qint64 length = answer.declared_length >= 0 ? answer.declared_length : answer.body.size();
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        }
        const bool closes = answer.ending == Answer::Ending::CutShort || answer.ending == Answer::Ending::NoLength;
        head += closes ? "Connection: close\r\n\r\n" : "\r\n";
        socket->write(head);
        socket->write(answer.body);
        if (closes) {
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            socket->disconnectFromHost();
        } else if (!request.isEmpty()) {
            on_request(socket);
        }
    }

    static QByteArray reason(int status) {
        switch (status) {
            case 200: return "OK";
            case 301: return "Moved Permanently";
            case 302: return "Found";
            case 404: return "Not Found";
            default: return "Status";
        }
    }

    QTcpServer server_;
    QMap<QByteArray, Answer> answers_;
    QMap<QByteArray, int> requests_;
    QMap<QTcpSocket*, QByteArray> pending_;
};
