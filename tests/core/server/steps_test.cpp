// The runner of steps, the steps of a stop and the small steps, on the test
// clock, with an RCON server scripted inside the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>

#include "core/app/log.h"
#include "core/server/operation/step.h"
#include "core/server/steps/ask_exit_step.h"
#include "core/server/steps/save_world_step.h"
#include "core/server/steps/simple_steps.h"
#include "support/manual_clock.h"
#include "support/qt_print.h"
#include "support/scripted_rcon_server.h"

namespace {

using namespace std::chrono_literals;

// A step the test ends by hand; it notes what happened to it.
class ScriptedStep : public Step {
public:
    // Keeps a reference to the notes and writes to them even from its destructor, so the list must
    // outlive the step.
    ScriptedStep(Clock& clock, QString name, QStringList& notes, ServerActivity activity = ServerActivity::Saving)
        : Step(clock, activity), name_(std::move(name)), notes_(notes) {}
    // Lets a test see when a group drops a step, whether or not it ever ran.
    ~ScriptedStep() override { notes_ << name_ + QStringLiteral(" gone"); }
    using Step::fail;
    using Step::succeed;
    // Fails `delay` after it started, unless it has ended or gone by then.
    std::chrono::milliseconds time_limit{0};
    // Unset, it follows activity(). Set, it lets a step show one thing and be busy with another,
    // as a save within a backup does.
    std::optional<ServerActivity> busy;
    bool ends = false;

    ServerActivity activity() const override { return shown ? *shown : Step::activity(); }
    // Goes through the virtual activity(), so a change made by show() is seen here too, unless
    // `busy` is set.
    ServerActivity busy_with() const override { return busy ? *busy : activity(); }
    bool ends_server() const override { return ends; }
    // Goes on to show something else, as a backup does after its save.
    void show(ServerActivity activity) {
        // Set before the signal, so that a listener who asks the step finds the new value.
        shown = activity;
        emit activity_changed(activity);
    }

protected:
    void run() override {
        notes_ << name_ + QStringLiteral(" started");
        // Read once, as the step starts: a limit set later has no effect, and zero means no timer.
        if (time_limit.count() > 0)
            after(time_limit, [this] {
                // Noted before fail(), which is ignored on a step that has ended. The note still
                // shows that the timer fired when it should have been cancelled.
                notes_ << name_ + QStringLiteral(" timed out");
                fail(name_ + QStringLiteral(" timed out"));
            });
    }

private:
    QString name_;
    QStringList& notes_;
    std::optional<ServerActivity> shown;
};

// A group of scripted steps with a record of what it signals. The group owns the steps, and the
// test keeps plain pointers to end them by hand, which hold only as long as the group keeps the
// step.
struct Group {
    ManualClock clock;
    QStringList notes;
    // Declared after the clock and the notes, so it is destroyed before them. The steps write
    // their "gone" notes as they go, and the list has to be there still.
    std::unique_ptr<StepGroup> group = std::make_unique<StepGroup>(clock);
    std::vector<ScriptedStep*> steps;
    // Every scripted step made, by name, the fallbacks' too.
    std::map<QString, ScriptedStep*> by_name;
    std::optional<QString> outcome;
    std::vector<ServerActivity> activities;
    std::vector<Notice> notices;

    std::unique_ptr<ScriptedStep> make(const QString& name, ServerActivity activity = ServerActivity::Saving) {
        auto step = std::make_unique<ScriptedStep>(clock, name, notes, activity);
        // Names must differ within a test, as a second step of the same name replaces the first in
        // this map.
        by_name[name] = step.get();
        return step;
    }
    ScriptedStep* add(const QString& name, ServerActivity activity = ServerActivity::Saving,
                      StepGroup::Fallback instead = {}) {
        auto step = make(name, activity);
        // The pointer is taken before the step is moved into the group. The move hands over
        // ownership and leaves the step at its address.
        steps.push_back(step.get());
        group->then(std::move(step), std::move(instead));
        return steps.back();
    }
    // A fallback of scripted steps named `names`; notes the reason it is handed.
    StepGroup::Fallback fallback(const QString& label, const QStringList& names) {
        // The steps are made when the fallback is called and not when it is set up, so their names
        // are missing from by_name until the failure happens. The label and the names are copied,
        // since the call comes long after this function has returned.
        return [this, label, names](const QString& why) {
            notes << label + QStringLiteral(" handed: ") + why;
            std::vector<std::unique_ptr<Step>> instead;
            for (const QString& name : names) instead.push_back(make(name));
            return instead;
        };
    }
    void start() {
        QObject::connect(group.get(), &Step::ended, [this](const QString& failure) { outcome = failure; });
        QObject::connect(group.get(), &Step::activity_changed,
                         [this](ServerActivity activity) { activities.push_back(activity); });
        QObject::connect(group.get(), &Step::notice, [this](const Notice& notice) { notices.push_back(notice); });
        group->start();
    }
    // Ends the running step `name`: well when `failure` is empty.
    void end(const QString& name, const QString& failure) {
        // Throws when no step of that name was made yet, for example a fallback step whose failure
        // has not happened.
        ScriptedStep* step = by_name.at(name);
        // A failed ASSERT leaves only this helper. The test goes on, with the failure recorded.
        ASSERT_TRUE(step->running()) << name.toStdString();
        if (failure.isEmpty())
            step->succeed();
        else
            step->fail(failure);
    }
    QStringList started() const {
        QStringList names;
        for (const QString& note : notes)
            if (note.endsWith(QStringLiteral(" started"))) names << note.chopped(8);
        return names;
    }
};

TEST(StepGroup, RunsStepsInOrderAndTheFirstFailureEndsIt) {
    Group g;
    auto* save = g.add(QStringLiteral("save"), ServerActivity::Saving);
    auto* exit = g.add(QStringLiteral("exit"), ServerActivity::Stopping);
    g.add(QStringLiteral("never"));
    g.start();
    // Starting the group starts the first step only, the others wait.
    EXPECT_EQ(g.notes, QStringList{QStringLiteral("save started")});
    // The next step starts inside this call: no clock and no event loop are needed in between.
    save->succeed();
    EXPECT_EQ(g.notes, (QStringList{QStringLiteral("save started"), QStringLiteral("exit started")}));
    EXPECT_EQ(g.activities, (std::vector<ServerActivity>{ServerActivity::Saving, ServerActivity::Stopping}));
    EXPECT_FALSE(g.outcome);
    exit->fail(QStringLiteral("无法关闭"));
    EXPECT_EQ(g.outcome, QStringLiteral("无法关闭"));
    // Two notes are the two starts. The third step never started, and no step is "gone" either:
    // the group keeps finished steps, so the pointers used below are still valid.
    EXPECT_EQ(g.notes.size(), 2);
    // A step ends once: what it says later is not heard.
    exit->succeed();
    save->fail(QStringLiteral("late"));
    EXPECT_EQ(g.outcome, QStringLiteral("无法关闭"));
}

// The steps that a fallback returns take the place of those that remained. The group stays open
// while they run and takes over their result, so a failure that the fallback made good counts as
// success.
TEST(StepGroup, AFailureHandsItsReasonToTheFallbackWhichEndsTheGroup) {
    for (const bool fallback_succeeds : {true, false}) {
        SCOPED_TRACE(fallback_succeeds);
        Group g;
        auto* save = g.add(QStringLiteral("save"));
        g.add(QStringLiteral("exit"));
        QString handed;
        ScriptedStep* outside = nullptr;
        // Runs inside save->fail() below, so `handed` and `outside` are set by the time that call
        // returns.
        g.group->on_failure([&](const QString& why) {
            handed = why;
            std::vector<std::unique_ptr<Step>> steps;
            steps.push_back(std::make_unique<ScriptedStep>(g.clock, QStringLiteral("outside"), g.notes));
            outside = static_cast<ScriptedStep*>(steps.back().get());
            return steps;
        });
        g.start();
        save->fail(QStringLiteral("无法保存"));
        EXPECT_EQ(handed, QStringLiteral("无法保存"));
        ASSERT_NE(outside, nullptr);
        EXPECT_TRUE(g.notes.contains(QStringLiteral("outside started")));
        EXPECT_FALSE(g.notes.contains(QStringLiteral("exit started")));
        // The failure was handed on and not reported: the group has not ended yet.
        EXPECT_FALSE(g.outcome);
        if (fallback_succeeds)
            outside->succeed();
        else
            outside->fail(QStringLiteral("无法结束"));
        EXPECT_EQ(g.outcome, fallback_succeeds ? QString() : QStringLiteral("无法结束"));
    }
}

// The same event has two meanings. A group marked with done_when_process_ends() has reached its
// goal, while another has lost the server it was working with.
TEST(StepGroup, TheProcessEndFinishesAStopAndFailsOtherSteps) {
    {
        Group g;
        g.group->done_when_process_ends();
        // The limit has to be set before the group starts, as the step reads it when it runs.
        g.add(QStringLiteral("ask to exit"))->time_limit = 5s;
        g.start();
        g.group->process_ended();
        EXPECT_EQ(g.outcome, QString());
        // The step the stop was waiting in ends with it: its timer (a kill,
        // for the harder steps) never acts on what comes after the stop.
        EXPECT_FALSE(g.by_name.at(QStringLiteral("ask to exit"))->running());
        // Goes past the 5 s limit, so a timer left behind would fire here and leave its note.
        g.clock.advance(10s);
        EXPECT_FALSE(g.notes.contains(QStringLiteral("ask to exit timed out")));
    }
    // Not marked as a stop, so the end of the process becomes its reason for failing.
    Group g;
    g.add(QStringLiteral("backup"));
    g.start();
    g.group->process_ended();
    EXPECT_EQ(g.outcome, QStringLiteral("服务器进程已退出"));
}

TEST(StepGroup, AStepsOwnFallbackOrElseTheGroupsAnswersAFailureAndTheGroupEndsAsItDoes) {
    using Acts = std::vector<std::pair<QString, QString>>;  // step, its failure (none: it succeeds)
    struct Case {
        const char* name;
        // Played in order, each on the step that must be running by then, so a step started out of
        // turn fails in end().
        Acts acts;
        QStringList started;
        QStringList handed;
        QString outcome;
    };
    const QString backup_failed = QStringLiteral("备份失败：磁盘已满");
    // "launch" appears in no list of started steps: a fallback replaces the rest of the group and
    // does not return to it. Each case also has just one reason handed over. In the third, "undo"
    // fails inside a fallback, yet its reason is not passed on to the group's fallback: it ends
    // the group, and "report" never starts.
    const Case cases[] = {
        {"the step's own fallback stands in for the steps after it",
         {{"backup", backup_failed}, {"undo", {}}, {"report", {}}},
         {"backup", "undo", "report"},
         {QStringLiteral("backup's handed: ") + backup_failed},
         {}},
        {"the group's fallback answers a step without one",
         {{"backup", {}}, {"update", QStringLiteral("无法更新")}, {"outside", {}}},
         {"backup", "update", "outside"},
         {QStringLiteral("group's handed: 无法更新")},
         {}},
        {"a failure in the step's fallback ends the group with its reason",
         {{"backup", backup_failed}, {"undo", QStringLiteral("无法撤销")}},
         {"backup", "undo"},
         {QStringLiteral("backup's handed: ") + backup_failed},
         QStringLiteral("无法撤销")},
        {"a failure in the group's fallback ends the group with its reason",
         {{"backup", {}}, {"update", QStringLiteral("无法更新")}, {"outside", QStringLiteral("无法结束")}},
         {"backup", "update", "outside"},
         {QStringLiteral("group's handed: 无法更新")},
         QStringLiteral("无法结束")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Group g;
        // Only this step brings its own fallback. "update" has none, so its failure goes to the
        // one set on the whole group.
        g.add(QStringLiteral("backup"), ServerActivity::BackingUp,
              g.fallback(QStringLiteral("backup's"), {QStringLiteral("undo"), QStringLiteral("report")}));
        g.add(QStringLiteral("update"), ServerActivity::Updating);
        g.add(QStringLiteral("launch"), ServerActivity::Starting);
        g.group->on_failure(g.fallback(QStringLiteral("group's"), {QStringLiteral("outside")}));
        g.start();
        for (const auto& [name, failure] : c.acts) {
            // The group must stay open until the last act: ending earlier would mean that it
            // skipped a step or took a failure as final.
            ASSERT_FALSE(g.outcome) << "ended before " << name.toStdString();
            g.end(name, failure);
        }
        EXPECT_EQ(g.started(), c.started);
        // The whole list is compared, so a second fallback called for the same failure would show
        // as an extra entry.
        EXPECT_EQ(g.notes.filter(QStringLiteral(" handed: ")), c.handed);
        EXPECT_EQ(g.outcome, c.outcome);
    }
}

// The operator's stop during an update calls off the start after it: while
// steamcmd runs that is all that remains; while the update waits for its
// turn before the stop, the stop and steamcmd still come. Closing while a
// stop runs calls off everything after it.
TEST(StepGroup, GivingUpTheFollowUpDropsTheStartAfterTheWorkOrAllThatRemains) {
    struct Case {
        const char* name;
        QStringList work;  // the first runs when the follow-up is given up
        // Whether follow_up_from_here() is called between the work and the start. Without the mark
        // there is no telling work from follow-up, and giving up the follow-up drops everything
        // behind the running step.
        bool marked;
        bool everything;   // give_up_remaining() rather than give_up_follow_up()
        QStringList started;
        QStringList gone;
    };
    const QString launch = QStringLiteral("launch");
    // With "turn" running and the start marked, "stop" and "steamcmd" still run and only "launch"
    // goes. In the last case the mark is there as well, but give_up_remaining() pays no heed to it
    // and "steamcmd" is dropped too.
    const Case cases[] = {
        {"steamcmd runs", {QStringLiteral("steamcmd")}, false, false, {QStringLiteral("steamcmd")}, {launch}},
        {"steamcmd runs, the start marked", {QStringLiteral("steamcmd")}, true, false, {QStringLiteral("steamcmd")},
         {launch}},
        {"the update waits for its turn",
         {QStringLiteral("turn"), QStringLiteral("stop"), QStringLiteral("steamcmd")},
         true,
         false,
         {QStringLiteral("turn"), QStringLiteral("stop"), QStringLiteral("steamcmd")},
         {launch}},
        {"the tool closes during the stop",
         {QStringLiteral("stop"), QStringLiteral("steamcmd")},
         true,
         true,
         {QStringLiteral("stop")},
         {QStringLiteral("steamcmd"), launch}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Group g;
        // Replaces the plain group before any step is added. The cast below relies on this line
        // having just made an Operation.
        g.group = std::make_unique<Operation>(g.clock, QStringLiteral("更新"), QStringLiteral("更新"));
        auto& update = static_cast<Operation&>(*g.group);
        for (const QString& name : c.work) g.add(name, ServerActivity::Updating);
        // Its place matters: what is added before it is work, and what is added after it is
        // follow-up.
        if (c.marked) update.follow_up_from_here();
        g.add(launch, ServerActivity::Starting);
        g.start();
        EXPECT_TRUE(update.has_remaining());
        if (c.everything)
            update.give_up_remaining();
        else
            update.give_up_follow_up();
        EXPECT_TRUE(update.follow_up().isEmpty());
        // The dropped steps are destroyed at once, not when the operation ends, and no others go
        // with them.
        EXPECT_EQ(g.notes.filter(QStringLiteral(" gone")).size(), c.gone.size());
        for (const QString& name : c.gone) EXPECT_TRUE(g.notes.contains(name + QStringLiteral(" gone"))) << name.toStdString();
        // The step that was running is left alone and still speaks for the operation.
        EXPECT_EQ(update.activity(), ServerActivity::Updating);
        // Ends what is left in the expected order. end() fails on a step that is not running, so
        // this also shows that each one started in its turn.
        for (const QString& name : c.started) g.end(name, {});
        // Giving up steps is no failure: the operation ends well with the work it kept.
        EXPECT_EQ(g.outcome, QString());
        EXPECT_EQ(g.started(), c.started);
    }
}

// What the status line, a refused request and the crash watch read of an
// operation is what its running step says, through groups within groups.
TEST(StepGroup, TheRunningStepSpeaksForItsGroups) {
    Group g;
    auto inner = std::make_unique<StepGroup>(g.clock);
    auto save = g.make(QStringLiteral("save"), ServerActivity::Saving);
    // Differs from what the step shows, so a group that passed on activity() in place of
    // busy_with() would be caught.
    save->busy = ServerActivity::BackingUp;
    inner->then(std::move(save));
    auto exit = g.make(QStringLiteral("exit"), ServerActivity::Stopping);
    exit->ends = true;
    inner->then(std::move(exit));
    // Taken before the move below. The inner group keeps its address when the outer one takes it
    // over, so the reference stays good.
    const StepGroup& within = *inner;
    g.group->then(std::move(inner));
    g.add(QStringLiteral("launch"), ServerActivity::Starting);

    struct Said {
        ServerActivity activity;
        ServerActivity busy_with;
        bool ends_server;
        bool operator==(const Said&) const = default;
    };
    const auto said = [](const Step& step) { return Said{step.activity(), step.busy_with(), step.ends_server()}; };
    // What a group answers when none of its steps runs, both before the start and after the end.
    const Said idle{ServerActivity::None, ServerActivity::None, false};
    EXPECT_EQ(said(*g.group), idle);
    g.start();
    const Said saving{ServerActivity::Saving, ServerActivity::BackingUp, false};
    EXPECT_EQ(said(*g.group), saving);
    EXPECT_EQ(said(within), saving);

    g.by_name.at(QStringLiteral("save"))->show(ServerActivity::BackingUp);
    EXPECT_EQ(g.group->activity(), ServerActivity::BackingUp);
    const Notice notice = Notice::error(QStringLiteral("无法保存"));
    // Sent by a step two levels down, and expected to come out of the outer group exactly once.
    emit g.by_name.at(QStringLiteral("save"))->notice(notice);
    EXPECT_EQ(g.notices, std::vector<Notice>{notice});

    // The inner group goes on to its second step by itself. The outer one still has the inner
    // group as its running step and must answer for the new step through it.
    g.end(QStringLiteral("save"), {});
    const Said stopping{ServerActivity::Stopping, ServerActivity::Stopping, true};
    EXPECT_EQ(said(*g.group), stopping);
    EXPECT_EQ(said(within), stopping);
    // Ends the inner group, which is one step to the outer one, so "launch" starts now.
    g.end(QStringLiteral("exit"), {});
    EXPECT_EQ(said(*g.group), (Said{ServerActivity::Starting, ServerActivity::Starting, false}));
    g.end(QStringLiteral("launch"), {});
    EXPECT_EQ(g.outcome, QString());
    EXPECT_EQ(said(*g.group), idle);

    // Told each change (once or more: only the order matters to those who show it).
    g.activities.erase(std::unique(g.activities.begin(), g.activities.end()), g.activities.end());
    // The end itself adds no entry: the group reports no change to None, though activity() answers
    // None by then.
    EXPECT_EQ(g.activities, (std::vector<ServerActivity>{ServerActivity::Saving, ServerActivity::BackingUp,
                                                         ServerActivity::Stopping, ServerActivity::Starting}));
}

// The step may be held by the group itself, by a fallback that took over, or by a group inside it.
// In each place, destroying the outer group must reach it.
TEST(StepGroup, DestroyingItCancelsTheRunningStepAndItsTimers) {
    enum class Where { FirstStep, FallbackStep, GroupWithin };
    for (const Where where : {Where::FirstStep, Where::FallbackStep, Where::GroupWithin}) {
        SCOPED_TRACE(static_cast<int>(where));
        Group g;
        // Stays null in the fallback case, where the step does not exist until "save" has failed.
        ScriptedStep* timed = nullptr;
        switch (where) {
            case Where::FirstStep:
                timed = g.add(QStringLiteral("timed"));
                break;
            case Where::FallbackStep:
                g.add(QStringLiteral("save"), ServerActivity::Saving, [&](const QString&) {
                    std::vector<std::unique_ptr<Step>> instead;
                    instead.push_back(g.make(QStringLiteral("timed")));
                    // The group starts the step after this function returns, so this is the last
                    // chance to set its limit.
                    g.by_name.at(QStringLiteral("timed"))->time_limit = 5s;
                    return instead;
                });
                break;
            case Where::GroupWithin: {
                auto inner = std::make_unique<StepGroup>(g.clock);
                auto step = g.make(QStringLiteral("timed"));
                timed = step.get();
                inner->then(std::move(step));
                g.group->then(std::move(inner));
                break;
            }
        }
        if (timed) timed->time_limit = 5s;
        g.add(QStringLiteral("after"));
        g.start();
        // Brings the fallback into play, so that its timed step is the one running when the group
        // goes.
        if (where == Where::FallbackStep) g.end(QStringLiteral("save"), QStringLiteral("无法保存"));
        ASSERT_TRUE(g.notes.contains(QStringLiteral("timed started")));
        g.group.reset();
        EXPECT_TRUE(g.notes.contains(QStringLiteral("timed gone")));
        g.clock.advance(10s);  // the time limit's timer died with its step
        // The clock outlives the step, so a timer left in it would call into a destroyed object.
        EXPECT_FALSE(g.notes.contains(QStringLiteral("timed timed out")));
        EXPECT_FALSE(g.notes.contains(QStringLiteral("after started")));
        // Destroying a group is not an ending: nobody hears of success or failure.
        EXPECT_FALSE(g.outcome);
    }
}

TEST(WaitSteps, EndOnTheClockOrWhenTheServerEnds) {
    struct Case {
        const char* name;
        // Makes the step within the loop, since it has to be built on the clock of its own case.
        std::function<std::unique_ptr<Step>(Clock&)> make;
        bool process_ends;  // just before the wait runs out
        // How long the wait lasts. The test looks 1 ms before it and then lets the last
        // millisecond pass, or ends the process in its place.
        std::chrono::milliseconds ends_after;
        QString outcome;
        ServerActivity activity;
        bool ends_server;
    };
    // For the pause, 999 ms change nothing and the next millisecond ends it. With the server
    // ending, the clock goes to 20 s less 2 ms before the process ends, so the limit cannot be
    // what finished the step. WaitForExitStep says that it ends the server while it still waits,
    // whatever the outcome.
    const Case cases[] = {
        {"the pause before a start",
         [](Clock& clock) { return std::make_unique<WaitStep>(clock, 1s, ServerActivity::Starting); }, false, 1s,
         QString(), ServerActivity::Starting, false},
        {"DoExit typed, and the server ends",
         [](Clock& clock) { return std::make_unique<WaitForExitStep>(clock, 20s); }, true, 20s - 1ms, QString(),
         ServerActivity::Stopping, true},
        {"DoExit typed, and the server runs on",
         [](Clock& clock) { return std::make_unique<WaitForExitStep>(clock, 20s); }, false, 20s,
         QStringLiteral("服务器在 20 秒内未退出，仍在运行"), ServerActivity::Stopping, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        auto step = c.make(clock);
        QStringList outcomes;
        QObject::connect(step.get(), &Step::ended, [&](const QString& failure) { outcomes << failure; });
        step->start();
        EXPECT_EQ(step->activity(), c.activity);
        EXPECT_EQ(step->ends_server(), c.ends_server);
        clock.advance(c.ends_after - 1ms);
        EXPECT_TRUE(outcomes.isEmpty());
        if (c.process_ends)
            step->process_ended();
        else
            clock.advance(1ms);
        EXPECT_EQ(outcomes, QStringList{c.outcome});
        // Ended once: neither the clock nor the process say more.
        clock.advance(1min);
        step->process_ended();
        EXPECT_EQ(outcomes.size(), 1);
    }
}

// These steps do their work inside start(). The test neither advances the clock nor runs the event
// loop, so anything put off until later would be missing from the results.
TEST(OneShotSteps, EndAsTheyStartWithWhatTheyDid) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Step>(Clock&, const Log&)> make;
        QString outcome;
        QStringList lines;
        std::vector<Notice> notices;
    };
    const Notice done = Notice::information(QStringLiteral("完成"), QStringLiteral("已从 a.zip 恢复存档。"));
    // CallStep takes the text its function returns as its outcome: empty is success, other text is
    // the reason for the failure.
    const Case cases[] = {
        {"an action that went well",
         [](Clock& clock, const Log&) { return std::make_unique<CallStep>(clock, [] { return QString(); }); },
         QString(), {}, {}},
        {"an action that failed",
         [](Clock& clock, const Log&) {
             return std::make_unique<CallStep>(clock, [] { return QStringLiteral("启动服务器失败：找不到文件"); });
         },
         QStringLiteral("启动服务器失败：找不到文件"), {}, {}},
        {"a line for the log",
         [](Clock& clock, const Log& log) { return log_step(clock, log, QStringLiteral("正在重启服务器...")); },
         QString(), {QStringLiteral("正在重启服务器...")}, {}},
        {"a box", [&](Clock& clock, const Log&) { return std::make_unique<TellStep>(clock, done); }, QString(), {},
         {done}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        Log log;
        QStringList lines;
        // Attached before the step starts, since its line is written during start().
        log.attach([&](const QString& line) { lines << line; });
        auto step = c.make(clock, log);
        std::optional<QString> outcome;
        std::vector<Notice> notices;
        // An optional, so that a step which never ended can be told from one which ended well with
        // an empty text.
        QObject::connect(step.get(), &Step::ended, [&](const QString& failure) { outcome = failure; });
        QObject::connect(step.get(), &Step::notice, [&](const Notice& notice) { notices.push_back(notice); });
        step->start();
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(notices, c.notices);
    }
}

// A server folder's log and save file, and a save step aimed at them.
struct Save {
    ManualClock clock;
    Log log;
    QStringList lines;
    // Declared before the two file paths, whose initialisers read its path. Members are
    // initialised in the order of their declaration.
    QTemporaryDir dir;
    ScriptedServer server;
    RconClient rcon{clock};
    QString log_file = QDir(dir.path()).filePath(QStringLiteral("ShooterGame.log"));
    QString save_file = QDir(dir.path()).filePath(QStringLiteral("TheIsland_WP.ark"));
    std::optional<QString> outcome;
    std::unique_ptr<SaveWorldStep> step;

    Save() {
        log.attach([this](const QString& line) { lines << line; });
        // Its words are those of a finished save, so the step must count only what is added to the
        // log after it began. Otherwise the cases that expect a timeout would succeed.
        write(log_file, "[2026.12.15-09.00.00:000][  0]World Save Complete\r\n");  // an earlier save's
        write(save_file, "world");
    }
    // Replaces the file unless `append` is set. The log is added to, as the game does, and the
    // save file is written anew. The file is closed on return, so the step can read the bytes at
    // once.
    static void write(const QString& path, const QByteArray& bytes, bool append = false) {
        QFile file(path);
        ASSERT_TRUE(file.open(append ? QIODevice::Append : QIODevice::WriteOnly));
        file.write(bytes);
    }
    void start(const QString& password = SCRIPTED_RCON_PASSWORD) {
        // The 30 s are counted on the manual clock, so they run only while run_until_ended()
        // advances it.
        step = std::make_unique<SaveWorldStep>(clock, log, rcon,
                                               SaveWorldStep::Target{server.target(password), log_file, save_file},
                                               30s);
        QObject::connect(step.get(), &Step::ended, [this](const QString& failure) { outcome = failure; });
        step->start();
    }
    // Real time for the socket and the file reads, the clock in small steps.
    bool run_until_ended(std::chrono::milliseconds limit = 40s) {
        // Each round gives the socket about 5 ms of real time and moves the clock by 50 ms. The
        // default of 40 s is some 800 rounds, or about four real seconds, and leaves room for the
        // step's own limit of 30 s to run out first.
        for (std::chrono::milliseconds passed{0}; passed <= limit && !outcome; passed += 50ms) {
            // Comes before the clock moves, so that an answer already on its way is handled before
            // more of the limit is used up.
            QTest::qWait(5);
            clock.advance(50ms);
        }
        return outcome.has_value();
    }
};

// The server's answer to the command is no proof that the world was written. A new line of the
// log's own or a changed save file confirms it, and without either the step gives up after 30 s.
TEST(SaveWorldStep, EndsWhenTheSaveIsConfirmedOrWhyItCannotBe) {
    const QString cannot = QStringLiteral("无法通过 RCON 保存世界：");
    struct Case {
        const char* name;
        // What the server does on SaveWorld, with the step's files.
        std::function<void(Session&, const rcon::Packet&, Save&)> on_save;
        QString password;
        QString outcome;
        QStringList lines;
    };
    // The second line is written only after the confirmation, so the failing cases stop at the
    // first.
    const QStringList confirmed = {QStringLiteral("正在保存世界..."), QStringLiteral("世界已保存")};
    // The chat case tries the words twice: once behind a player's name, and once after a line
    // break in the message, where they stand alone at the start of a line without the log's time.
    // The settling case leaves the log as it was and changes the save file only. The last one
    // answers "World Saved" and touches neither file, so it runs into the limit.
    const Case cases[] = {
        {"confirmed by the log",
         [](Session& session, const rcon::Packet& packet, Save& s) {
             Save::write(s.log_file, "[2026.12.15-10.00.00:000][  1]World Save Complete\r\n", true);
             session.answer(packet.id, QStringLiteral("World Saved"));
         },
         SCRIPTED_RCON_PASSWORD, QString(), confirmed},
        {"confirmed by the log, with the game's own time after the log's",
         [](Session& session, const rcon::Packet& packet, Save& s) {
             Save::write(s.log_file, "[2026.12.15-10.00.00:000][  1]2026.12.15_10.00.00: World Save Complete.\r\n", true);
             session.answer(packet.id, QStringLiteral("World Saved"));
         },
         SCRIPTED_RCON_PASSWORD, QString(), confirmed},
        {"the words typed into the chat by a player confirm nothing",
         [](Session& session, const rcon::Packet& packet, Save& s) {
             Save::write(s.log_file, "[2026.12.15-10.00.00:000][  1]2026.12.15_10.00.00: Mallory (Mal): World Save Complete\r\n"
                                     "[2026.12.15-10.00.01:000][  1]2026.12.15_10.00.01: Mallory (Mal): \nWorld Save Complete\r\n",
                         true);
             session.answer(packet.id, QStringLiteral("World Saved"));
         },
         SCRIPTED_RCON_PASSWORD, cannot + QStringLiteral("30 秒内未确认存档完成"), {QStringLiteral("正在保存世界...")}},
        {"confirmed by the save file settling",
         [](Session& session, const rcon::Packet& packet, Save& s) {
             Save::write(s.save_file, "world, saved again");
             session.answer(packet.id, QStringLiteral("Server received, But no response!!"));
         },
         SCRIPTED_RCON_PASSWORD, QString(), confirmed},
        {"refused", {}, QStringLiteral("wrong"), cannot + QStringLiteral("RCON 登录失败：管理员密码错误"),
         {QStringLiteral("正在保存世界...")}},
        {"taken but never written",
         [](Session& session, const rcon::Packet& packet, Save&) {
             session.answer(packet.id, QStringLiteral("World Saved"));
         },
         SCRIPTED_RCON_PASSWORD, cannot + QStringLiteral("30 秒内未确认存档完成"), {QStringLiteral("正在保存世界...")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Save s;
        s.server.on_command = [&](Session& session, const rcon::Packet& packet) {
            // The refused case has no handler, and calling an empty std::function throws.
            if (c.on_save) c.on_save(session, packet, s);
        };
        s.start(c.password);
        ASSERT_TRUE(s.run_until_ended());
        EXPECT_EQ(*s.outcome, c.outcome);
        EXPECT_EQ(s.lines, c.lines);
        // The command is sent once and not repeated while the step waits. With the wrong password
        // the login fails first, and no command gets through.
        EXPECT_EQ(s.server.commands_seen(), c.password == SCRIPTED_RCON_PASSWORD ? 1 : 0);
    }
}

TEST(SaveWorldStep, TheServerEndingDuringTheSaveEndsIt) {
    Save s;
    // Takes the command and never answers, so neither an answer nor a file can end the step.
    s.server.on_command = [](Session&, const rcon::Packet&) {};
    s.start();
    // Comes straight after the start, before the event loop has run: the end of the process must
    // finish the step even when the command is not out yet.
    s.step->process_ended();
    // Unlike a stop, which the end of the process completes, a save has failed when the server
    // goes before it is confirmed.
    EXPECT_EQ(s.outcome, QStringLiteral("无法通过 RCON 保存世界：服务器已退出"));
}

TEST(AskExitStep, SendsDoExitAndWaitsForTheProcessToEnd) {
    for (const bool ends : {true, false}) {
        SCOPED_TRACE(ends);
        ManualClock clock;
        Log log;
        QStringList lines;
        log.attach([&](const QString& line) { lines << line; });
        ScriptedServer server;
        RconClient rcon(clock);
        // The 20 s are counted on the manual clock, which stands still while the command travels
        // over the socket in real time.
        AskExitStep step(clock, log, rcon, server.target(), 20s);
        std::optional<QString> outcome;
        QObject::connect(&step, &Step::ended, [&](const QString& failure) { outcome = failure; });
        step.start();
        // Makes sure that the command has arrived before the process ends or the clock moves.
        // Otherwise the step could end without having asked the server.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.commands_seen() == 1; }, 2000));
        EXPECT_EQ(server.seen.last(), QStringLiteral("1 command DoExit"));
        EXPECT_EQ(lines, QStringList{QStringLiteral("正在关闭服务器...")});
        if (ends) step.process_ended();
        clock.advance(19s);
        // After 19 s only the run whose process ended has an outcome. The other is still waiting,
        // one second short of its limit.
        EXPECT_EQ(outcome.has_value(), ends);
        clock.advance(1s);
        ASSERT_TRUE(outcome);
        // In the run that ended early, the limit passes as well and must not replace the success
        // with a failure.
        EXPECT_EQ(*outcome, ends ? QString() : QStringLiteral("无法通过 RCON 关闭服务器：服务器在 20 秒内未退出"));
    }
}

}  // namespace
