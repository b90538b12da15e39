#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

// The threads that run_in_background uses. Work here blocks: steamcmd's
// update check for minutes, a backup of a large world, a firewall prompt
// left open. Every piece of work gets a thread at once, so that a short look
// (the first look of a save's confirmation, before SaveWorld is sent) never
// queues behind another server's long work, as it would on a pool sized to
// the processor's cores.
QThreadPool& background_threads();

// Runs `work` on a thread of its own and hands its result to `done` on the
// thread of `owner` (the UI thread for a widget). When `owner` is destroyed
// first, `done` is dropped. `work` must not touch `owner` or any widget, and
// should catch what it can throw: the result is all it hands back.
template <typename Work, typename Done>
void run_in_background(QObject* owner, Work work, Done done) {
    using Result = std::invoke_result_t<Work>;
    auto* watcher = new QFutureWatcher<Result>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         done(watcher->result());
                     });
    watcher->setFuture(QtConcurrent::run(&background_threads(), std::move(work)));
}
