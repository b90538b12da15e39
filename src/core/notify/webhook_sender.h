#pragma once

#include <QByteArray>
#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "core/app/log.h"

class Clock;
class QNetworkReply;

// Posts JSON bodies to webhooks, in the order they were given for each
// address, one at a time per address. Nothing waits for it: a post returns at
// once and the network answers on this thread's event loop later.
//
// A "429 Too Many Requests" waits for the answer's retry_after (seconds, from
// the JSON body or the Retry-After header) before the same body is sent again.
// Any other failure (no connection, an error status, no answer within
// ANSWER_WAIT) is tried again RETRIES times, RETRY_DELAY apart; then the body
// is given up and the next one goes. Given-up posts are logged as
// "无法发送通知：{reason}", at most once per FAILURE_LOG_GAP, so that a dead
// webhook does not fill the log. No reason, and no log line, names the
// address: it holds the webhook's key.
//
// An address holds at most MAX_QUEUED bodies: a dead webhook must not hold
// the tool's memory. When one more comes, the oldest waiting one is dropped
// (a post that reports is told "通知队列已满"); a run of drops is logged once,
// "通知队列已满，已丢弃最早的通知", until the address's queue has emptied.
class WebhookSender : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds ANSWER_WAIT{15'000};
    static constexpr std::chrono::milliseconds RETRY_DELAY{2'000};
    static constexpr int RETRIES = 2;
    // A webhook that keeps saying "too many" is given up on as a failure.
    static constexpr int RATE_LIMIT_WAITS = 5;
    static constexpr std::chrono::milliseconds LONGEST_RATE_LIMIT_WAIT{10 * 60'000};
    static constexpr std::chrono::milliseconds FAILURE_LOG_GAP{60 * 60'000};
    static constexpr std::size_t MAX_QUEUED = 100;

    // Empty when the body was taken, else why it was given up (Chinese).
    using Done = std::function<void(const QString& failure)>;

    WebhookSender(Clock& clock, Log log, QObject* parent = nullptr);
    ~WebhookSender() override;

    // Queues `body` for `address`; a failure at the end is logged.
    void post(const QString& address, const QByteArray& body);
    // Queues `body` for `address`; `done` is told the outcome on `context`
    // instead of the log.
    void post(const QString& address, const QByteArray& body, QObject* context, Done done);

    // Nothing queued or on the way.
    bool idle() const;

    // A notification that could not be sent: "无法发送通知：{reason}" unless
    // one was logged within FAILURE_LOG_GAP.
    void log_failure(const QString& reason);

private:
    struct Message {
        QByteArray body;
        bool reports = false;  // to `done`, not to the log
        QPointer<QObject> context;
        Done done;
    };
    struct Queue {
        std::deque<Message> messages;
        bool sending = false;
        int failures = 0;
        int rate_limit_waits = 0;
        // Bodies have been dropped since the queue was last empty.
        bool dropping = false;
    };

    void enqueue(const QString& address, Message message);
    void send_front(const QString& address);
    void on_answer(const QString& address, QNetworkReply* reply, bool timed_out);
    void try_again(const QString& address, std::chrono::milliseconds after);
    void finish_front(const QString& address, const QString& failure);

    Clock& clock_;
    Log log_;
    // Made at the first post: a server that sends nothing has no network client
    // (under Wine one keeps its program from exiting).
    std::unique_ptr<QNetworkAccessManager> manager_;
    QHash<QString, Queue> queues_;
    std::optional<qint64> failure_logged_ms_;
};

// How long a "429 Too Many Requests" answer asks to wait: `retry_after` of its
// JSON body, else its Retry-After header, in seconds (a fraction allowed);
// nothing when neither holds a number of seconds.
std::optional<std::chrono::milliseconds> rate_limit_wait(const QByteArray& body,
                                                         const QByteArray& retry_after_header);
