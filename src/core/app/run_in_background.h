#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

// Runs `work` on the shared thread pool and hands its result to `done` on the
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
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}
