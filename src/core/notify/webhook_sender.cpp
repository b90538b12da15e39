/*
 * Runs one queue per webhook address, driven by the event loop. enqueue() adds a body and
 * send_front() posts the front one; on_answer() then either finishes it or has try_again() post it
 * later, and finish_front() removes it and starts the next. A body stays at the front until it is
 * finished, so a retry sends the same one. `sending` covers both a post on its way and the wait
 * before a retry, which is what holds the others back.
 */
#include "core/notify/webhook_sender.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/app/clock.h"

namespace {

constexpr int TOO_MANY_REQUESTS = 429;
// An answer that asks for no wait, or names none, still gets a little.
constexpr std::chrono::milliseconds SHORTEST_RATE_LIMIT_WAIT{250};

// Qt's error strings name the address: these do not.
QString network_failure(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return QStringLiteral("连接被拒绝");
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("连接被对方关闭");
        case QNetworkReply::HostNotFoundError:
            return QStringLiteral("找不到服务器");
        case QNetworkReply::TimeoutError:
            return QStringLiteral("连接超时");
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("SSL 握手失败");
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return QStringLiteral("网络不可用");
        // Other errors show only Qt's number, which still lets the cause be looked up.
        default:
            return QStringLiteral("网络错误 (代码 %1)").arg(static_cast<int>(error));
    }
}

// Rounds up so as not to ask again too early: "0.3004" gives 301 ms. Text that is no number, or an
// infinite or negative one, gives nothing. The cap comes before the cast, which a huge value would
// overflow: "3600" gives 600,000 ms.
std::optional<std::chrono::milliseconds> seconds_text(const QString& text) {
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0) return std::nullopt;
    const double ms = std::min(seconds * 1000.0, double(WebhookSender::LONGEST_RATE_LIMIT_WAIT.count()));
    return std::chrono::milliseconds(static_cast<qint64>(std::ceil(ms)));
}

}  // namespace

std::optional<std::chrono::milliseconds> rate_limit_wait(const QByteArray& body,
                                                         const QByteArray& retry_after_header) {
    // A body that is not a JSON object gives an undefined value here, which passes both tests
    // below and leaves the header to decide.
    const QJsonValue in_body = QJsonDocument::fromJson(body).object().value(QStringLiteral("retry_after"));
    if (in_body.isDouble()) return seconds_text(QString::number(in_body.toDouble(), 'f', 3));
    if (in_body.isString())
        if (auto wait = seconds_text(in_body.toString())) return wait;
    // Retry-After may also hold an HTTP date; that is no number and gives nothing.
    return seconds_text(QString::fromLatin1(retry_after_header));
}

WebhookSender::WebhookSender(Clock& clock, Log log, QObject* parent)
    : QObject(parent), clock_(clock), log_(std::move(log)) {}

WebhookSender::~WebhookSender() = default;

void WebhookSender::post(const QString& address, const QByteArray& body) {
    enqueue(address, {body, false, {}, {}});
}

void WebhookSender::post(const QString& address, const QByteArray& body, QObject* context, Done done) {
    // `reports` is kept apart from `context` because the context may die first: the outcome is
    // then dropped, not logged.
    enqueue(address, {body, true, context, std::move(done)});
}

// A body on its way or waiting for a retry is still in its queue, so empty queues mean nothing is
// pending.
bool WebhookSender::idle() const {
    return std::all_of(queues_.cbegin(), queues_.cend(),
                       [](const Queue& queue) { return queue.messages.empty(); });
}

void WebhookSender::enqueue(const QString& address, Message message) {
    // With room for a single body, a full queue whose front is being sent would have no second
    // one, and begin() + 1 below would be end().
    static_assert(MAX_QUEUED >= 2);
    Queue& queue = queues_[address];
    if (queue.messages.size() >= MAX_QUEUED) {
        // The front is on its way, or waits to be tried again: the next one is the oldest waiting.
        const auto oldest = queue.messages.begin() + (queue.sending ? 1 : 0);
        Message dropped = std::move(*oldest);
        queue.messages.erase(oldest);
        if (!std::exchange(queue.dropping, true)) log_(QStringLiteral("通知队列已满，已丢弃最早的通知"));
        // Told later, as an answer would be: the caller is still posting.
        if (dropped.reports && dropped.context && dropped.done)
            QMetaObject::invokeMethod(
                dropped.context.data(),
                [done = std::move(dropped.done)] { done(QStringLiteral("通知队列已满")); },
                Qt::QueuedConnection);
    }
    queue.messages.push_back(std::move(message));
    send_front(address);
}

void WebhookSender::send_front(const QString& address) {
    Queue& queue = queues_[address];
    // Lets callers try without checking first: a busy or empty queue is left alone.
    if (queue.sending || queue.messages.empty()) return;
    queue.sending = true;
    QNetworkRequest request{QUrl(address)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Quorvane"));
    // A webhook answers where it is asked; a redirect would carry the body elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!manager_) {
        manager_ = std::make_unique<QNetworkAccessManager>();
        // The answer wait is this class's own, on the tool's clock.
        manager_->setTransferTimeout(0);
    }
    QNetworkReply* reply = manager_->post(request, queue.messages.front().body);
    // Shared by the timer and the finished handler. An aborted reply finishes like any other, and
    // this flag tells on_answer() that the wait ran out.
    auto timed_out = std::make_shared<bool>(false);
    clock_.call_after(ANSWER_WAIT, reply, [reply, timed_out] {
        *timed_out = true;
        // abort() can emit finished() at once, so the flag has to be set before it.
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, address, reply, timed_out] {
        // The reply is still emitting its signal and is read just below, so it may only be deleted
        // later.
        reply->deleteLater();
        on_answer(address, reply, *timed_out);
    });
}

void WebhookSender::on_answer(const QString& address, QNetworkReply* reply, bool timed_out) {
    Queue& queue = queues_[address];
    queue.sending = false;
    // Stays 0 when no HTTP answer came, which selects the network error's text below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!timed_out && status >= 200 && status < 300) {
        finish_front(address, {});
        return;
    }
    // Rate limits have their own count, so waiting them out uses up no retries. Once it is spent,
    // a 429 counts as a failure: a webhook that answers nothing else gets 1 + 5 + 2 = 8 posts.
    if (!timed_out && status == TOO_MANY_REQUESTS && queue.rate_limit_waits < RATE_LIMIT_WAITS) {
        ++queue.rate_limit_waits;
        const auto wait =
            rate_limit_wait(reply->readAll(), reply->rawHeader(QByteArrayLiteral("Retry-After")));
        try_again(address, std::max(wait.value_or(SHORTEST_RATE_LIMIT_WAIT), SHORTEST_RATE_LIMIT_WAIT));
        return;
    }
    QString reason;
    // Tested first, as a status may have arrived before the time ran out.
    if (timed_out)
        reason = QStringLiteral("%1 秒内没有回应").arg(ANSWER_WAIT.count() / 1000);
    else if (status != 0)
        reason = QStringLiteral("服务器返回 HTTP %1").arg(status);
    else
        reason = network_failure(reply->error());
    // With RETRIES at 2 the third failure gives the body up.
    if (queue.failures < RETRIES) {
        ++queue.failures;
        try_again(address, RETRY_DELAY);
        return;
    }
    finish_front(address, reason);
}

void WebhookSender::try_again(const QString& address, std::chrono::milliseconds after) {
    // Holds the queue meanwhile: the bodies after this one keep their order.
    queues_[address].sending = true;
    clock_.call_after(after, this, [this, address] {
        // Cleared first, or send_front() would return without posting.
        queues_[address].sending = false;
        send_front(address);
    });
}

// Takes the front body out and resets its counts before telling anyone, so the next body starts
// with all its retries. `done` may post again, and a new address can make queues_ move its
// entries: `queue` must not be used after that call, and send_front() looks it up afresh.
void WebhookSender::finish_front(const QString& address, const QString& failure) {
    Queue& queue = queues_[address];
    Message message = std::move(queue.messages.front());
    queue.messages.pop_front();
    queue.failures = 0;
    queue.rate_limit_waits = 0;
    if (queue.messages.empty()) queue.dropping = false;
    if (message.reports) {
        if (message.context && message.done) message.done(failure);
    } else if (!failure.isEmpty()) {
        log_failure(failure);
    }
    send_front(address);
}

// The gap is one for all addresses, and a reason that is held back does not extend it: of failures
// at 0, 30 and 60 minutes, the first and the last are logged.
void WebhookSender::log_failure(const QString& reason) {
    const qint64 now = clock_.now_ms();
    if (failure_logged_ms_ && now - *failure_logged_ms_ < FAILURE_LOG_GAP.count()) return;
    failure_logged_ms_ = now;
    log_(QStringLiteral("无法发送通知：") + reason);
}
