/*
 * Runs queued pieces on the event loop in short turns, each posted by a zero timer. add() posts
 * the first turn, and run_turn posts the next for as long as pieces are left.
 */
#include "ui/work_in_turns.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

WorkInTurns::WorkInTurns(Clock clock, QObject* parent) : QObject(parent), clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [timer = std::make_shared<QElapsedTimer>()] {
            // The timer starts at the first reading; only differences between readings matter.
            if (!timer->isValid()) timer->start();
            return std::chrono::nanoseconds(timer->nsecsElapsed());
        };
    }
}

WorkInTurns& WorkInTurns::ui() {
    static QPointer<WorkInTurns> queue;
    // The application object deletes the queue as its child, which clears the QPointer, so a later
    // application object gets a new queue.
    if (!queue) queue = new WorkInTurns({}, QCoreApplication::instance());
    return *queue;
}

void WorkInTurns::add(QObject* owner, Piece piece) {
    pieces_.push_back({owner, std::move(piece)});
    if (std::exchange(turn_posted_, true)) return;
    QTimer::singleShot(0, this, &WorkInTurns::run_turn);
}

void WorkInTurns::run_turn() {
    const std::chrono::nanoseconds began = clock_();
    while (!pieces_.empty()) {
        // A piece that adds pieces puts them at the back, which leaves the
        // front where it is.
        const bool more = pieces_.front().owner && pieces_.front().piece();
        // An entry whose owner is gone counts as finished and is dropped without being called.
        if (!more) pieces_.pop_front();
        // Checked after a piece has run, so each turn gets at least one step done even if that
        // step alone takes longer than 8 ms.
        if (clock_() - began >= TURN_BUDGET) break;
    }
    if (pieces_.empty()) {
        turn_posted_ = false;
        return;
    }
    // turn_posted_ stays true here, so add() does not post a second turn beside this one.
    QTimer::singleShot(0, this, &WorkInTurns::run_turn);
}
