#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/app/log.h"
#include "core/app/notice.h"
#include "core/server/operation/step.h"

// Runs a server's operations one at a time, and what waits for the running
// one to end (the restart of a server that crashed during a backup). An
// operation that only waits for its server to finish loading gives way to
// the next request: the server counts as running by then.
class OperationRunner : public QObject {
    Q_OBJECT
public:
    explicit OperationRunner(const Log& log, QObject* parent = nullptr);
    ~OperationRunner() override;

    // The operation that holds the server; null when none does (none runs,
    // or the one running only waits for readiness).
    Operation* current() const;
    // Whatever runs, waiting for readiness included.
    Operation* running() const { return operation_.get(); }
    // What the operation was last busy with, for a refusal between its steps.
    ServerActivity last_busy() const { return last_busy_; }

    // Why `action` ("启动", "更新", ...) cannot begin now; nothing when it can.
    std::optional<QString> busy_refusal(const QString& action) const;

    // Runs `operation` in place of one that only waits for readiness; the
    // caller has made sure that nothing else runs.
    void run(std::unique_ptr<Operation> operation);
    // Runs `next` once the running operation has ended (at once when none
    // runs); `cancel_line` is logged when "停止" calls it off first. It is
    // dropped when `owner` is gone by then.
    void run_after_current(QObject* owner, std::function<void()> next, QString cancel_line);
    bool has_queued() const { return !queued_.empty(); }
    // Something of `owner`'s waits for the running operation.
    bool has_queued_for(const QObject* owner) const;
    // Calls off what waits for the current operation, logging each one's line.
    void cancel_queued();
    // "停止" pressed while an operation holds the server: calls off what
    // waits for it, a start or restart that waits to start the server, keeps
    // a restart or update from starting it afterwards (each with its line in
    // the log); work that cannot be called off gives its refusal.
    // Not handled when nothing holds the server: a stop may begin.
    struct CalledOff {
        bool handled = false;
        std::optional<QString> refusal;
    };
    CalledOff call_off_for_stop();
    // The operation under way ends here without a word (its programs run on),
    // and nothing queued runs.
    void drop();
    // The running operation is called off at once: its timers never act.
    void cancel_running();

signals:
    void activity_changed();
    void notice(const Notice& notice);
    void progress(const QString& text, int percent);
    // An operation has ended: `failure` empty on success, `told` when its
    // reason was logged or told already.
    void ended(const QString& failure, bool told);

private:
    void on_ended(const QString& failure);
    void run_queued();

    struct Queued {
        QPointer<QObject> owner;
        std::function<void()> run;
        QString cancel_line;
    };
    const Log& log_;
    std::unique_ptr<Operation> operation_;
    ServerActivity last_busy_ = ServerActivity::None;
    std::vector<Queued> queued_;
};
