#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>

// Work for the UI thread that can wait a moment: the views and rows built
// after the first paint. Its pieces run in the order they were added, as many
// in one turn of the event loop as fit in TURN_BUDGET, the rest in the next
// turn; between turns the window paints and answers. One queue serves every
// piece of the thread: pieces posted each on its own would all run in the
// same turn and add up.
class WorkInTurns : public QObject {
    Q_OBJECT
public:
    // What a turn may take on a busy 2-core machine with the window still answering.
    static constexpr std::chrono::milliseconds TURN_BUDGET{8};

    // A piece returns whether it has more to do: it then runs again, before
    // the pieces after it.
    using Piece = std::function<bool()>;
    // The monotonic clock the turns are timed with; tests give their own.
    using Clock = std::function<std::chrono::nanoseconds()>;

    explicit WorkInTurns(Clock clock = {}, QObject* parent = nullptr);

    // The UI thread's queue, made with the application object and gone with it.
    static WorkInTurns& ui();

    // `piece` runs in a later turn, unless `owner` is gone by then.
    void add(QObject* owner, Piece piece);
    // No piece waits.
    bool idle() const { return pieces_.empty(); }

private:
    struct Entry {
        QPointer<QObject> owner;
        Piece piece;
    };
    void run_turn();

    Clock clock_;
    std::deque<Entry> pieces_;
    // A turn is posted or running: pieces added meanwhile join it.
    bool turn_posted_ = false;
};
