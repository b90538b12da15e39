// The groups of tasks on the test clock: what runs when, what a failure ends,
// and that nothing of a group acts once it has ended or gone.
#include "core/tasks/task_groups.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "support/manual_clock.h"
#include "support/qt_print.h"

namespace {

using namespace std::chrono_literals;

// Ends `after` its start with `failure` (empty: success), noting what happened to it.
class TimedTask : public Task {
public:
    // The notes are held by reference and written to even by the destructor, so the list passed in
    // must outlive the task.
    TimedTask(Clock& clock, QString name, QStringList& notes, std::chrono::milliseconds after_ms,
              QString failure = {})
        : Task(clock),
          name_(std::move(name)),
          notes_(notes),
          after_(after_ms),
          failure_(std::move(failure)) {}
    // None of the note lists expected below holds this line: they are compared while the group
    // still exists, and the group keeps its tasks until then.
    ~TimedTask() override { notes_ << name_ + QStringLiteral(" gone"); }

protected:
    // The end is noted before the outcome is given, since giving it may start the next task at
    // once; the other way round, "b started" could stand before "a ended".
    void run() override {
        notes_ << name_ + QStringLiteral(" started");
        after(after_, [this] {
            notes_ << name_ + QStringLiteral(" ended");
            if (failure_.isEmpty())
                succeed();
            else
                fail(failure_);
        });
    }

private:
    QString name_;
    QStringList& notes_;
    std::chrono::milliseconds after_;
    QString failure_;
};

// Declared first in a test and so destroyed last, after the tasks that use its clock and notes. No
// outcome means not ended yet; an empty one means success.
struct TaskRun {
    ManualClock clock;
    QStringList notes;
    std::optional<QString> outcome;

    std::unique_ptr<Task> timed(const QString& name, std::chrono::milliseconds after, QString failure = {}) {
        return std::make_unique<TimedTask>(clock, name, notes, after, std::move(failure));
    }
    // Connects before starting, because a group with nothing to do ends inside start() and its
    // signal would be missed.
    void start(Task& task) {
        QObject::connect(&task, &Task::ended, [this](const QString& failure) { outcome = failure; });
        task.start();
    }
};

TEST(Sequence, RunsOneAfterAnotherAndAFailureEndsItUnlessEachFailureIsItsOwn) {
    struct Case {
        Sequence::OnFailure on_failure;
        QStringList notes;
        QString outcome;
    };
    // Task b fails in both cases. With Stop, c is never started and b's failure becomes the
    // outcome; with GoOn, c still runs and the outcome is empty in spite of the failure.
    const Case cases[] = {
        {Sequence::OnFailure::Stop, {"a started", "a ended", "b started", "b ended"}, "b failed"},
        {Sequence::OnFailure::GoOn,
         {"a started", "a ended", "b started", "b ended", "c started", "c ended"},
         ""},
    };
    for (const Case& c : cases) {
        TaskRun r;
        {
            Sequence sequence(r.clock, c.on_failure);
            sequence.then(r.timed("a", 1s)).then(r.timed("b", 1s, "b failed")).then(r.timed("c", 1s));
            r.start(sequence);
            // At 1.5 s a has ended and b is due at 2 s. Run side by side, both would have ended at
            // 1 s.
            r.clock.advance(1500ms);
            EXPECT_FALSE(r.outcome) << "b runs after a, not beside it";
            r.clock.advance(10s);
            ASSERT_TRUE(r.outcome);
            EXPECT_EQ(*r.outcome, c.outcome);
            EXPECT_EQ(r.notes, c.notes);
        }
    }
}

TEST(Parallel, EndsOnceAllHaveEndedWithTheFirstFailureInTheirOrder) {
    TaskRun r;
    Parallel all(r.clock);
    // The quick task fails at 1 s and the second at 2 s, yet the second's failure is the outcome:
    // the order of adding decides, not the order of ending.
    all.with(r.timed("slow", 3s))
        .with(r.timed("fails", 2s, "fails failed"))
        .with(r.timed("quick", 1s, "quick failed"));
    r.start(all);
    EXPECT_EQ(r.notes, QStringList({"slow started", "fails started", "quick started"}));
    r.clock.advance(2500ms);
    EXPECT_FALSE(r.outcome) << "the slow one still runs";
    r.clock.advance(1s);
    ASSERT_TRUE(r.outcome);
    EXPECT_EQ(*r.outcome, QStringLiteral("fails failed"));

    TaskRun empty;
    Parallel none(empty.clock);
    // No clock is moved for this one; it has ended by the time start returns.
    empty.start(none);
    EXPECT_EQ(empty.outcome, QString()) << "nothing to wait for";
}

TEST(WithTimeout, FailsAtTheLimitAndTheTaskNeverActsAfterIt) {
    TaskRun r;
    WithTimeout limited(r.clock, r.timed("load", 10s), 5s, QStringLiteral("too long"));
    r.start(limited);
    r.clock.advance(5s);
    EXPECT_EQ(r.outcome, QStringLiteral("too long"));
    // Takes the clock to 15 s, past the 10 s at which the task would have ended by itself.
    r.clock.advance(10s);
    EXPECT_EQ(r.notes, QStringList({"load started"})) << "abandoned at the limit, it never ends later";

    TaskRun quick;
    WithTimeout in_time(quick.clock, quick.timed("load", 1s, "refused"), 5s, QStringLiteral("too long"));
    quick.start(in_time);
    // The task fails at 1 s; the clock then passes the limit at 5 s, which must not replace the
    // outcome.
    quick.clock.advance(10s);
    EXPECT_EQ(quick.outcome, QStringLiteral("refused")) << "the task's own outcome, not the limit's";
}

TEST(Retry, TriesAgainAfterItsDelayWhileWorthItAndUpToItsCount) {
    struct Case {
        const char* name;
        // Attempts count from 0: a value of 2 lets attempts 0 and 1 fail and attempt 2 succeed,
        // three in all.
        int failing_attempts;  // the attempts before this one fail
        QString outcome;
        int attempts;
    };
    const Case cases[] = {
        {"first attempt works", 0, "", 1},
        {"works at the third", 2, "", 3},
        {"fails every time", 9, "attempt 3 failed", 4},
    };
    for (const Case& c : cases) {
        TaskRun r;
        QList<int> told;
        // The policy allows 3 further tries after the first, so constant failure makes 4 attempts,
        // the last called "attempt 3". The last function is told before each further try, one time
        // fewer than there are attempts.
        Retry retry(
            r.clock,
            [&](int attempt) {
                const QString name = QStringLiteral("attempt %1").arg(attempt);
                return r.timed(name, 1s,
                               attempt < c.failing_attempts ? name + QStringLiteral(" failed") : QString());
            },
            {3, 5s, [](const QString& failure) { return !failure.isEmpty(); }, [&](int n) { told << n; }});
        r.start(retry);
        // The first attempt ends at 1 s and the next is due 5 s later, at 6 s, so at 5.5 s one has
        // started.
        r.clock.advance(5500ms);
        if (c.failing_attempts > 0) {
            EXPECT_EQ(r.notes.filter("started").size(), 1) << c.name << ": the delay comes between attempts";
        }
        r.clock.advance(1min);
        ASSERT_TRUE(r.outcome) << c.name;
        EXPECT_EQ(*r.outcome, c.outcome) << c.name;
        EXPECT_EQ(retry.attempts(), c.attempts) << c.name;
        EXPECT_EQ(told.size(), c.attempts - 1) << c.name;
    }

    TaskRun not_worth;
    // This failure is not one worth another try, so it is passed on after the first attempt.
    Retry once(not_worth.clock, [&](int) { return not_worth.timed("a", 1s, "no such file"); },
               {3, 5s, [](const QString& failure) { return failure == QStringLiteral("connection lost"); }});
    not_worth.start(once);
    not_worth.clock.advance(1min);
    EXPECT_EQ(not_worth.outcome, QStringLiteral("no such file"));
    EXPECT_EQ(once.attempts(), 1);
}

TEST(TaskGroups, AGroupAbandonedOrDestroyedLeavesNothingThatActsLater) {
    TaskRun r;
    auto sequence = std::make_unique<Sequence>(r.clock);
    auto parallel = std::make_unique<Parallel>(r.clock);
    parallel->with(r.timed("p1", 2s)).with(r.timed("p2", 2s));
    sequence->then(std::move(parallel)).then(r.timed("after", 1s));
    r.start(*sequence);
    // Both tasks of the inner group are running at this point, so abandoning must reach through
    // the sequence into the parallel group.
    sequence->abandon();
    r.clock.advance(10s);
    EXPECT_FALSE(r.outcome);
    EXPECT_EQ(r.notes, QStringList({"p1 started", "p2 started"}));

    TaskRun gone;
    auto retry = std::make_unique<Retry>(
        gone.clock, [&](int) { return gone.timed("a", 1s, "lost"); },
        Retry::Policy{3, 5s, [](const QString&) { return true; }});
    gone.start(*retry);
    gone.clock.advance(2s);  // between attempts
    // The attempt failed at 1 s and the next is due at 6 s; destroying the retry at 2 s has to
    // cancel that wait.
    retry.reset();
    gone.clock.advance(1min);
    EXPECT_EQ(gone.notes.filter("started").size(), 1) << "no attempt after the retry is gone";
}

}  // namespace
