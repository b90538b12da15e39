#include "ui/work_in_turns.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Pieces that each take `cost` of a clock only they move, and note the order
// in which they and the timers posted between them run.
struct Pieces {
    std::chrono::nanoseconds now{0};
    std::vector<QString> ran;
    WorkInTurns queue{[this] { return now; }};

    WorkInTurns::Piece piece(const QString& name, std::chrono::nanoseconds cost) {
        return [this, name, cost] {
            now += cost;
            ran.push_back(name);
            return false;
        };
    }
    // A zero timer posted now: it runs once the turn under way has ended.
    void post_timer(const QString& name) {
        QTimer::singleShot(0, &queue, [this, name] { ran.push_back(name); });
    }
};

TEST(WorkInTurns, RunsPiecesInOrderAsManyATurnAsFitInTheBudgetAndLetsTheLoopRunBetween) {
    Pieces p;
    QObject owner;
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                QStringLiteral("d"), QStringLiteral("e")})
        p.queue.add(&owner, p.piece(name, 3ms));
    // Posted after the first turn was: it runs between the turns.
    p.post_timer(QStringLiteral("timer"));
    EXPECT_TRUE(p.ran.empty()) << "nothing runs before the event loop does";
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.queue.idle(); }, 5000));
    // 3 + 3 + 3 ms reach the 8 ms of a turn: the rest waits for the next one.
    EXPECT_EQ(p.ran,
              (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                    QStringLiteral("timer"), QStringLiteral("d"), QStringLiteral("e")}));
}

TEST(WorkInTurns, APieceWithMoreToDoRunsAgainBeforeTheNextAndAlwaysOncePerTurnAtLeast) {
    Pieces p;
    QObject owner;
    int rows_left = 3;
    p.queue.add(&owner, [&] {
        p.now += 20ms;  // each run alone is over the budget
        p.ran.push_back(QStringLiteral("row"));
        p.post_timer(QStringLiteral("timer"));
        return --rows_left > 0;
    });
    p.queue.add(&owner, p.piece(QStringLiteral("next"), 1ms));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.queue.idle(); }, 5000));
    EXPECT_EQ(p.ran,
              (std::vector<QString>{QStringLiteral("row"), QStringLiteral("timer"), QStringLiteral("row"),
                                    QStringLiteral("timer"), QStringLiteral("row"), QStringLiteral("timer"),
                                    QStringLiteral("next")}));
}

TEST(WorkInTurns, APieceWhoseOwnerIsGoneIsDropped) {
    Pieces p;
    auto owner = std::make_unique<QObject>();
    QObject stays;
    p.queue.add(owner.get(), p.piece(QStringLiteral("gone"), 1ms));
    p.queue.add(&stays, p.piece(QStringLiteral("kept"), 1ms));
    owner.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.queue.idle(); }, 5000));
    EXPECT_EQ(p.ran, std::vector<QString>{QStringLiteral("kept")});
    // Added once the queue is idle, a piece starts a turn of its own.
    p.queue.add(&stays, p.piece(QStringLiteral("later"), 1ms));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.queue.idle(); }, 5000));
    EXPECT_EQ(p.ran.back(), QStringLiteral("later"));
}

}  // namespace
