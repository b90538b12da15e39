#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "core/rcon/rcon_packet.h"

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

signals:
    // The server answered a command, whoever sent it: its console is up.
    void answered();

private:
    struct Command;
    enum class Link { Closed, Connecting, LoggingIn, Ready };

    void schedule_pump();
    void pump();
    void open_connection();
    void close_connection();
    void start_command();
    void end_command(const RconReply& reply);
    // Ends the connection, the command in flight and every queued command with
    // `error`. (A copy: it may be the reader's, which the connection's end resets.)
    void fail_all(QString error);
    // The connection broke; whom that fails depends on how far it had got.
    void lose_connection(QString error);
    // False when `done` destroyed the client.
    bool deliver(std::unique_ptr<Command> command, const RconReply& reply);

    void on_connected();
    void on_socket_error();
    void read_packets();
    void handle_packet(const rcon::Packet& packet);
    void on_connect_timeout();
    void on_login_timeout();
    void on_answer_timeout();
    void on_quiet();

    // Runs `action` after `delay` on the clock unless `timer` has been set
    // again or cleared (0) meanwhile.
    void arm(std::uint64_t& timer, std::chrono::milliseconds delay, void (RconClient::*action)());
    template <typename Handler>
    void in_socket_signal(Handler handler);
    std::int32_t take_request_id();
    QString address() const;

    Clock& clock_;
    Timing timing_;
    RconTarget target_;

    Link link_ = Link::Closed;
    QTcpSocket* socket_ = nullptr;
    // Counts each connection, so that work for one that has ended stops.
    std::uint64_t connection_serial_ = 0;
    // How deep the stack is in the socket's own signals: the socket is not
    // deleted under them.
    int socket_signal_depth_ = 0;
    rcon::PacketReader reader_;

    std::deque<std::unique_ptr<Command>> queue_;
    std::unique_ptr<Command> in_flight_;
    // The id of the login or of the command in flight.
    std::int32_t request_id_ = 0;
    std::int32_t last_request_id_ = 0;
    QByteArray answer_;
    bool answer_started_ = false;
    // Whether the connection has carried a command, and whether the command in
    // flight went out on one that had.
    bool connection_used_ = false;
    bool in_flight_on_used_connection_ = false;

    std::uint64_t timer_serial_ = 0;
    std::uint64_t connect_timer_ = 0;
    std::uint64_t login_timer_ = 0;
    std::uint64_t answer_timer_ = 0;
    std::uint64_t quiet_timer_ = 0;
    std::uint64_t cancel_serial_ = 0;
    bool pump_scheduled_ = false;
};
