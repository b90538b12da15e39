// The runner of steps and the steps of a stop, on the test clock, with an
// RCON server scripted inside the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/app/log.h"
#include "core/server/operation/step.h"
#include "core/server/steps/ask_exit_step.h"
#include "core/server/steps/save_world_step.h"
#include "support/manual_clock.h"
#include "support/qt_print.h"
#include "support/scripted_rcon_server.h"

namespace {

using namespace std::chrono_literals;

// A step the test ends by hand; it notes what happened to it.
class ScriptedStep : public Step {
public:
    ScriptedStep(Clock& clock, QString name, QStringList& notes, ServerActivity activity = ServerActivity::Saving)
        : Step(clock, activity), name_(std::move(name)), notes_(notes) {}
    ~ScriptedStep() override { notes_ << name_ + QStringLiteral(" gone"); }
    using Step::fail;
    using Step::succeed;
    // Fails `delay` after it started, unless it has ended or gone by then.
    std::chrono::milliseconds time_limit{0};

protected:
    void run() override {
        notes_ << name_ + QStringLiteral(" started");
        if (time_limit.count() > 0) after(time_limit, [this] { fail(name_ + QStringLiteral(" timed out")); });
    }

private:
    QString name_;
    QStringList& notes_;
};

struct Group {
    ManualClock clock;
    QStringList notes;
    std::unique_ptr<StepGroup> group = std::make_unique<StepGroup>(clock);
    std::vector<ScriptedStep*> steps;
    std::optional<QString> outcome;
    std::vector<ServerActivity> activities;

    ScriptedStep* add(const QString& name, ServerActivity activity = ServerActivity::Saving) {
        auto step = std::make_unique<ScriptedStep>(clock, name, notes, activity);
        steps.push_back(step.get());
        group->then(std::move(step));
        return steps.back();
    }
    void start() {
        QObject::connect(group.get(), &Step::ended, [this](const QString& failure) { outcome = failure; });
        QObject::connect(group.get(), &Step::activity_changed,
                         [this](ServerActivity activity) { activities.push_back(activity); });
        group->start();
    }
};

TEST(StepGroup, RunsStepsInOrderAndTheFirstFailureEndsIt) {
    Group g;
    auto* save = g.add(QStringLiteral("save"), ServerActivity::Saving);
    auto* exit = g.add(QStringLiteral("exit"), ServerActivity::Stopping);
    g.add(QStringLiteral("never"));
    g.start();
    EXPECT_EQ(g.notes, QStringList{QStringLiteral("save started")});
    save->succeed();
    EXPECT_EQ(g.notes, (QStringList{QStringLiteral("save started"), QStringLiteral("exit started")}));
    EXPECT_EQ(g.activities, (std::vector<ServerActivity>{ServerActivity::Saving, ServerActivity::Stopping}));
    EXPECT_FALSE(g.outcome);
    exit->fail(QStringLiteral("无法关闭"));
    EXPECT_EQ(g.outcome, QStringLiteral("无法关闭"));
    EXPECT_EQ(g.notes.size(), 2);
    // A step ends once: what it says later is not heard.
    exit->succeed();
    save->fail(QStringLiteral("late"));
    EXPECT_EQ(g.outcome, QStringLiteral("无法关闭"));
}

TEST(StepGroup, AFailureHandsItsReasonToTheFallbackWhichEndsTheGroup) {
    for (const bool fallback_succeeds : {true, false}) {
        SCOPED_TRACE(fallback_succeeds);
        Group g;
        auto* save = g.add(QStringLiteral("save"));
        g.add(QStringLiteral("exit"));
        QString handed;
        ScriptedStep* outside = nullptr;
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
        EXPECT_FALSE(g.outcome);
        if (fallback_succeeds)
            outside->succeed();
        else
            outside->fail(QStringLiteral("无法结束"));
        EXPECT_EQ(g.outcome, fallback_succeeds ? QString() : QStringLiteral("无法结束"));
    }
}

TEST(StepGroup, TheProcessEndFinishesAStopAndFailsOtherSteps) {
    {
        Group g;
        g.group->done_when_process_ends();
        g.add(QStringLiteral("save"));
        g.start();
        g.group->process_ended();
        EXPECT_EQ(g.outcome, QString());
    }
    Group g;
    g.add(QStringLiteral("backup"));
    g.start();
    g.group->process_ended();
    EXPECT_EQ(g.outcome, QStringLiteral("服务器进程已退出"));
}

TEST(StepGroup, DestroyingItCancelsTheRunningStepAndItsTimers) {
    Group g;
    auto* save = g.add(QStringLiteral("save"));
    save->time_limit = 5s;
    g.start();
    g.group.reset();
    EXPECT_TRUE(g.notes.contains(QStringLiteral("save gone")));
    g.clock.advance(10s);  // the time limit's timer died with its step
    EXPECT_FALSE(g.outcome);
}

// A server folder's log and save file, and a save step aimed at them.
struct Save {
    ManualClock clock;
    Log log;
    QStringList lines;
    QTemporaryDir dir;
    ScriptedServer server;
    RconClient rcon{clock};
    QString log_file = QDir(dir.path()).filePath(QStringLiteral("ShooterGame.log"));
    QString save_file = QDir(dir.path()).filePath(QStringLiteral("TheIsland_WP.ark"));
    std::optional<QString> outcome;
    std::unique_ptr<SaveWorldStep> step;

    Save() {
        log.attach([this](const QString& line) { lines << line; });
        write(log_file, "[2026.12.15-09.00.00:000][  0]World Save Complete\r\n");  // an earlier save's
        write(save_file, "world");
    }
    static void write(const QString& path, const QByteArray& bytes, bool append = false) {
        QFile file(path);
        ASSERT_TRUE(file.open(append ? QIODevice::Append : QIODevice::WriteOnly));
        file.write(bytes);
    }
    void start(const QString& password = SCRIPTED_RCON_PASSWORD) {
        step = std::make_unique<SaveWorldStep>(clock, log, rcon,
                                               SaveWorldStep::Target{server.target(password), log_file, save_file},
                                               30s);
        QObject::connect(step.get(), &Step::ended, [this](const QString& failure) { outcome = failure; });
        step->start();
    }
    // Real time for the socket and the file reads, the clock in small steps.
    bool run_until_ended(std::chrono::milliseconds limit = 40s) {
        for (std::chrono::milliseconds passed{0}; passed <= limit && !outcome; passed += 50ms) {
            QTest::qWait(5);
            clock.advance(50ms);
        }
        return outcome.has_value();
    }
};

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
    const QStringList confirmed = {QStringLiteral("正在保存世界..."), QStringLiteral("世界已保存")};
    const Case cases[] = {
        {"confirmed by the log",
         [](Session& session, const rcon::Packet& packet, Save& s) {
             Save::write(s.log_file, "[2026.12.15-10.00.00:000][  1]World Save Complete\r\n", true);
             session.answer(packet.id, QStringLiteral("World Saved"));
         },
         SCRIPTED_RCON_PASSWORD, QString(), confirmed},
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
            if (c.on_save) c.on_save(session, packet, s);
        };
        s.start(c.password);
        ASSERT_TRUE(s.run_until_ended());
        EXPECT_EQ(*s.outcome, c.outcome);
        EXPECT_EQ(s.lines, c.lines);
        EXPECT_EQ(s.server.commands_seen(), c.password == SCRIPTED_RCON_PASSWORD ? 1 : 0);
    }
}

TEST(SaveWorldStep, TheServerEndingDuringTheSaveEndsIt) {
    Save s;
    s.server.on_command = [](Session&, const rcon::Packet&) {};
    s.start();
    s.step->process_ended();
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
        AskExitStep step(clock, log, rcon, server.target(), 20s);
        std::optional<QString> outcome;
        QObject::connect(&step, &Step::ended, [&](const QString& failure) { outcome = failure; });
        step.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.commands_seen() == 1; }, 2000));
        EXPECT_EQ(server.seen.last(), QStringLiteral("1 command DoExit"));
        EXPECT_EQ(lines, QStringList{QStringLiteral("正在关闭服务器...")});
        if (ends) step.process_ended();
        clock.advance(19s);
        EXPECT_EQ(outcome.has_value(), ends);
        clock.advance(1s);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, ends ? QString() : QStringLiteral("无法通过 RCON 关闭服务器：服务器在 20 秒内未退出"));
    }
}

}  // namespace
