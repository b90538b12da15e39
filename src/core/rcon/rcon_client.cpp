#include "core/rcon/rcon_client.h"

#include <QNetworkProxy>
#include <QTcpSocket>

#include <limits>
#include <utility>
#include <vector>

#include "core/app/clock.h"

namespace {

const QString WRONG_PASSWORD = QStringLiteral("RCON 登录失败：管理员密码错误");
const QString ANSWER_TIMEOUT = QStringLiteral("等待 RCON 回应超时");
const QString CLOSED_BY_SERVER = QStringLiteral("RCON 连接被服务器关闭");
const QString TARGET_CHANGED = QStringLiteral("RCON 连接设置已更改，命令已中断");

}  // namespace

struct RconClient::Command {
    QString text;
    std::chrono::milliseconds answer_timeout;
    // A command sent without a context is answered whatever happens.
    bool has_context = false;
    QPointer<QObject> context;
    std::function<void(const RconReply&)> done;
    // Sent once more already, after the server closed the connection as it went out.
    bool sent_again = false;
};

RconClient::RconClient(Clock& clock, QObject* parent) : RconClient(clock, Timing{}, parent) {}

RconClient::RconClient(Clock& clock, Timing timing, QObject* parent)
    : QObject(parent), clock_(clock), timing_(timing) {}

RconClient::~RconClient() {
    // Queued commands go without a word; the timers and the posted pump are
    // bound to this object and die with it.
    queue_.clear();
    in_flight_.reset();
    close_connection();
}

void RconClient::set_target(const RconTarget& target) {
    if (target == target_) return;
    target_ = target;
    if (link_ == Link::Closed) return;
    close_connection();
    if (in_flight_) {
        // It went to the old server; sending it again could run it twice.
        end_command({{}, TARGET_CHANGED});
    } else {
        schedule_pump();
    }
}

void RconClient::send(const QString& command, std::chrono::milliseconds answer_timeout, QObject* context,
                      std::function<void(const RconReply&)> done) {
    auto queued = std::make_unique<Command>();
    queued->text = command;
    queued->answer_timeout = answer_timeout;
    queued->has_context = context != nullptr;
    queued->context = context;
    queued->done = std::move(done);
    queue_.push_back(std::move(queued));
    // Not from here: a connection refused at once would call `done` before
    // send() returned.
    schedule_pump();
}

void RconClient::cancel_all() {
    ++cancel_serial_;
    queue_.clear();
    in_flight_.reset();
    answer_timer_ = 0;
    quiet_timer_ = 0;
    answer_.clear();
    answer_started_ = false;
    close_connection();
}

void RconClient::schedule_pump() {
    if (pump_scheduled_) return;
    pump_scheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pump_scheduled_ = false;
            pump();
        },
        Qt::QueuedConnection);
}

void RconClient::pump() {
    if (in_flight_ || queue_.empty()) return;
    switch (link_) {
        case Link::Closed:
            open_connection();
            break;
        case Link::Ready:
            start_command();
            break;
        case Link::Connecting:
        case Link::LoggingIn:
            break;  // the login's end pumps
    }
}

void RconClient::open_connection() {
    ++connection_serial_;
    connection_used_ = false;
    reader_ = rcon::PacketReader{};
    socket_ = new QTcpSocket;
    socket_->setProxy(QNetworkProxy::NoProxy);
    connect(socket_, &QTcpSocket::connected, this, [this] { in_socket_signal([this] { on_connected(); }); });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { in_socket_signal([this] { read_packets(); }); });
    connect(socket_, &QTcpSocket::errorOccurred, this,
            [this] { in_socket_signal([this] { on_socket_error(); }); });
    connect(socket_, &QTcpSocket::disconnected, this,
            [this] { in_socket_signal([this] { on_socket_error(); }); });
    link_ = Link::Connecting;
    arm(connect_timer_, timing_.connect, &RconClient::on_connect_timeout);
    // Last: a refusal may be reported from inside.
    socket_->connectToHost(target_.host, target_.port);
}

void RconClient::close_connection() {
    ++connection_serial_;
    link_ = Link::Closed;
    connect_timer_ = 0;
    login_timer_ = 0;
    reader_ = rcon::PacketReader{};
    if (!socket_) return;
    QTcpSocket* socket = std::exchange(socket_, nullptr);
    socket->disconnect(this);
    socket->abort();
    if (socket_signal_depth_ > 0) {
        socket->deleteLater();
    } else {
        delete socket;
    }
}

std::int32_t RconClient::take_request_id() {
    last_request_id_ =
        last_request_id_ == std::numeric_limits<std::int32_t>::max() ? 1 : last_request_id_ + 1;
    return last_request_id_;
}

QString RconClient::address() const {
    const QString host = target_.host.contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + target_.host + QLatin1Char(']')
                             : target_.host;
    return host + QLatin1Char(':') + QString::number(target_.port);
}

void RconClient::start_command() {
    in_flight_ = std::move(queue_.front());
    queue_.pop_front();
    answer_.clear();
    answer_started_ = false;
    const QByteArray body = in_flight_->text.toUtf8();
    if (body.size() > rcon::MAX_BODY_SIZE) {
        end_command({{},
                     QStringLiteral("RCON 命令过长 (%1 字节，最多 %2 字节)")
                         .arg(body.size())
                         .arg(rcon::MAX_BODY_SIZE)});
        return;
    }
    request_id_ = take_request_id();
    in_flight_on_used_connection_ = std::exchange(connection_used_, true);
    socket_->write(rcon::encode({request_id_, rcon::TYPE_EXEC_COMMAND, body}));
    arm(answer_timer_, in_flight_->answer_timeout, &RconClient::on_answer_timeout);
}

void RconClient::end_command(const RconReply& reply) {
    std::unique_ptr<Command> command = std::move(in_flight_);
    answer_timer_ = 0;
    quiet_timer_ = 0;
    answer_.clear();
    answer_started_ = false;
    if (!command) return;
    if (!deliver(std::move(command), reply)) return;
    schedule_pump();
}

void RconClient::fail_all(QString error) {
    close_connection();
    std::vector<std::unique_ptr<Command>> failed;
    if (in_flight_) failed.push_back(std::move(in_flight_));
    answer_timer_ = 0;
    quiet_timer_ = 0;
    answer_.clear();
    answer_started_ = false;
    for (auto& command : queue_) failed.push_back(std::move(command));
    queue_.clear();
    // Commands sent from a `done` queue up anew; a cancel_all from one drops the rest.
    const std::uint64_t cancel_serial = cancel_serial_;
    for (auto& command : failed) {
        if (!deliver(std::move(command), {{}, error})) return;
        if (cancel_serial_ != cancel_serial) return;
    }
}

void RconClient::lose_connection(QString error) {
    switch (link_) {
        case Link::Closed:
            return;
        case Link::Connecting:
        case Link::LoggingIn:
            // Every command waiting for this login would fail the same way.
            fail_all(error);
            return;
        case Link::Ready:
            close_connection();
            // A connection lost while idle is opened again for the next command.
            // The server may close an idle connection just as a command goes
            // out on it: without a word of answer, that command goes once more
            // on a fresh connection (a stop's SaveWorld must not be lost to it).
            if (in_flight_ && !answer_started_ && in_flight_on_used_connection_ && !in_flight_->sent_again) {
                in_flight_->sent_again = true;
                answer_timer_ = 0;
                quiet_timer_ = 0;
                queue_.push_front(std::move(in_flight_));
                schedule_pump();
                return;
            }
            if (in_flight_) end_command({{}, error});
            return;
    }
}

bool RconClient::deliver(std::unique_ptr<Command> command, const RconReply& reply) {
    const QPointer<RconClient> self(this);
    if (command->done && (!command->has_context || command->context)) command->done(reply);
    // After the answer's own handling, so what it tells comes first.
    if (self && reply.ok()) emit answered();
    return !self.isNull();
}

template <typename Handler>
void RconClient::in_socket_signal(Handler handler) {
    const QPointer<RconClient> self(this);
    ++socket_signal_depth_;
    handler();
    if (self) --socket_signal_depth_;
}

void RconClient::arm(std::uint64_t& timer, std::chrono::milliseconds delay, void (RconClient::*action)()) {
    timer = ++timer_serial_;
    clock_.call_after(delay, this, [this, &timer, token = timer, action] {
        if (timer != token) return;
        timer = 0;
        (this->*action)();
    });
}

void RconClient::on_connected() {
    connect_timer_ = 0;
    link_ = Link::LoggingIn;
    request_id_ = take_request_id();
    socket_->write(rcon::encode({request_id_, rcon::TYPE_AUTH, target_.password.toUtf8()}));
    arm(login_timer_, timing_.login, &RconClient::on_login_timeout);
}

void RconClient::on_connect_timeout() {
    if (link_ == Link::Connecting) fail_all(QStringLiteral("连接 RCON 超时 (%1)").arg(address()));
}

void RconClient::on_login_timeout() {
    if (link_ == Link::LoggingIn) fail_all(QStringLiteral("RCON 登录超时 (%1)").arg(address()));
}

void RconClient::on_answer_timeout() {
    if (!in_flight_) return;
    if (answer_started_) {
        // The answer kept coming until the deadline: it ends here, with what
        // has arrived. Later packets of it are ignored by their id.
        end_command({QString::fromUtf8(answer_), {}});
        return;
    }
    // Where the stream stands is unknown; the next command starts afresh.
    close_connection();
    end_command({{}, ANSWER_TIMEOUT});
}

void RconClient::on_quiet() {
    if (in_flight_) end_command({QString::fromUtf8(answer_), {}});
}

void RconClient::on_socket_error() {
    if (!socket_) return;
    if (link_ == Link::Connecting) {
        QString reason;
        switch (socket_->error()) {
            case QAbstractSocket::ConnectionRefusedError:
                reason = QStringLiteral("连接被拒绝");
                break;
            case QAbstractSocket::HostNotFoundError:
                reason = QStringLiteral("找不到主机");
                break;
            case QAbstractSocket::SocketTimeoutError:
                fail_all(QStringLiteral("连接 RCON 超时 (%1)").arg(address()));
                return;
            default:
                reason = socket_->errorString();
                break;
        }
        fail_all(QStringLiteral("无法连接 RCON (%1)：%2").arg(address(), reason));
        return;
    }

    // What arrived before the end still counts.
    const std::uint64_t connection = connection_serial_;
    const QPointer<RconClient> self(this);
    read_packets();
    if (!self || connection != connection_serial_) return;

    const QAbstractSocket::SocketError error = socket_->error();
    if (link_ == Link::Ready && in_flight_ && answer_started_ && !reader_.mid_packet()) {
        // The server answered and then closed (a command that shuts it down does).
        close_connection();
        end_command({QString::fromUtf8(answer_), {}});
        return;
    }
    lose_connection(error == QAbstractSocket::RemoteHostClosedError ||
                            error == QAbstractSocket::UnknownSocketError
                        ? CLOSED_BY_SERVER
                        : QStringLiteral("RCON 连接出错：%1").arg(socket_->errorString()));
}

void RconClient::read_packets() {
    if (!socket_) return;
    reader_.feed(socket_->readAll());
    const std::uint64_t connection = connection_serial_;
    const QPointer<RconClient> self(this);
    while (const std::optional<rcon::Packet> packet = reader_.next()) {
        handle_packet(*packet);
        if (!self || connection != connection_serial_) return;
    }
    if (!reader_.error().isEmpty()) lose_connection(reader_.error());
}

void RconClient::handle_packet(const rcon::Packet& packet) {
    switch (link_) {
        case Link::LoggingIn:
            // The empty packet some servers send before the answer is passed over.
            if (packet.type != rcon::TYPE_AUTH_RESPONSE) return;
            if (packet.id == -1) {
                fail_all(WRONG_PASSWORD);
                return;
            }
            if (packet.id != request_id_) return;
            login_timer_ = 0;
            link_ = Link::Ready;
            pump();
            return;
        case Link::Ready:
            // Anything else is late: the answer to a command given up on.
            if (!in_flight_ || packet.id != request_id_ || packet.type != rcon::TYPE_RESPONSE_VALUE) return;
            answer_.append(packet.body);
            answer_started_ = true;
            arm(quiet_timer_, timing_.quiet, &RconClient::on_quiet);
            return;
        case Link::Closed:
        case Link::Connecting:
            return;
    }
}
