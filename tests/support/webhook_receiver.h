/*
 * Listens on a loopback port and parses just enough HTTP/1.1 by hand to record requests and answer
 * them. Bytes go from a socket's readyRead into that socket's own buffer; on_bytes cuts complete
 * requests off its front, stores them and takes the next queued answer, whichever connection
 * asked. It all runs in the event loop of the receiver's thread, so a test has to let that loop
 * run before new posts appear.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>
#include <utility>
#include <vector>

// A webhook on 127.0.0.1, on the thread that makes it: it keeps every POST's
// path and body in the order they came and answers them with the answers
// queued for it, one each, then 204 No Content. An answer may also hang: the
// request is read, then nothing is ever said.
class WebhookReceiver : public QObject {
public:
    struct Answer {
        int status = 204;
        QByteArray body{};
        std::vector<std::pair<QByteArray, QByteArray>> headers{};
        bool hangs = false;
    };
    struct Post {
        QByteArray path;
        QByteArray content_type;
        QByteArray body;
    };

    WebhookReceiver() {
        // Port 0 lets the system pick a free port, which url() reads back.
        if (!server_.listen(QHostAddress::LocalHost, 0)) qFatal("cannot listen on 127.0.0.1");
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_bytes(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url(const QByteArray& path = "/api/webhooks/1/secret-key") const {
        return QStringLiteral("http://127.0.0.1:%1%2")
            .arg(server_.serverPort())
            .arg(QString::fromLatin1(path));
    }
    void answer_next(Answer answer) { answers_.push_back(std::move(answer)); }
    const std::vector<Post>& posts() const { return posts_; }
    // Closes the port: later posts find nobody.
    void stop_listening() { server_.close(); }

private:
    void on_bytes(QTcpSocket* socket) {
        // One read may bring part of a request or several at once, so bytes collect here between
        // calls.
        QByteArray& pending = pending_[socket];
        pending += socket->readAll();
        for (;;) {
            const qsizetype head_end = pending.indexOf("\r\n\r\n");
            if (head_end < 0) return;
            const QList<QByteArray> lines = pending.left(head_end).split('\n');
            // Without a Content-Length header the body counts as empty.
            qsizetype length = 0;
            QByteArray content_type;
            for (const QByteArray& line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                if (colon < 0) continue;
                // Header names are compared in lower case because HTTP ignores their case;
                // trimming the value also drops the '\r' that splitting at '\n' leaves.
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                if (name == "content-length") length = value.toLongLong();
                if (name == "content-type") content_type = value;
            }
            // The 4 is the blank line's "\r\n\r\n": with head_end 100 and length 20, 124 bytes
            // must be there.
            if (pending.size() < head_end + 4 + length) return;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            posts_.push_back({first.value(1), content_type, pending.mid(head_end + 4, length)});
            pending.remove(0, head_end + 4 + length);
            Answer answer;
            if (!answers_.empty()) {
                answer = std::move(answers_.front());
                answers_.pop_front();
            }
            // The post is already recorded. The socket stays open but unread, so the client can
            // only time out.
            if (answer.hangs) {
                disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
                return;
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
            for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
            head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
            socket->write(head + answer.body);
        }
    }

    QTcpServer server_;
    std::deque<Answer> answers_;
    std::vector<Post> posts_;
    QMap<QTcpSocket*, QByteArray> pending_;
};
