#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class Clock;
class QTcpSocket;

struct RconTarget {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    QString password;

    bool operator==(const RconTarget&) const = default;
};

// An answer to one command: its text (the bodies of its packets in order,
// decoded as UTF-8), or why there is none.
struct RconReply {
    QString text;
    QString error;  // Chinese, for the log; empty on success

    bool ok() const { return error.isEmpty(); }
};

// A client of the server's remote console (Source RCON over TCP). Commands
// are queued and sent one at a time on one connection, which is opened and
// authenticated on the first command and kept for the next; a connection the
// server closed while idle is opened again for the next command without an
// error. An answer is matched by its request id: it is the first packet with
// that id and whatever further packets arrive within the quiet interval
// after it.
//
// Everything happens on the thread the client lives on, without waiting:
// every timeout runs on the clock it is given. Every command's `done` is
// called exactly once (unless its `context` is gone or `cancel_all` dropped
// it), on the client's thread. The password never appears in an error text.
class RconClient : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds connect{5'000};
        // The authentication answer.
        std::chrono::milliseconds login{5'000};
        // How long further packets of an answer may take after the last one.
        std::chrono::milliseconds quiet{100};
    };

    explicit RconClient(Clock& clock, QObject* parent = nullptr);
    RconClient(Clock& clock, Timing timing, QObject* parent = nullptr);
    ~RconClient() override;

    // Where the next commands go. A different target closes the connection;
    // commands already queued go to the new one.
    void set_target(const RconTarget& target);
    const RconTarget& target() const { return target_; }

    // Queues `command`. `answer_timeout` counts from the moment it is sent.
    void send(const QString& command, std::chrono::milliseconds answer_timeout, QObject* context,
              std::function<void(const RconReply&)> done);

    // Drops every queued command without calling its `done`, and closes the connection.
    void cancel_all();

private:
    struct Command;
    // (private members are the implementation's)
    Clock& clock_;
    Timing timing_;
    RconTarget target_;
};
