// What an operation does when the backup before its update or restart fails,
// with the kit's steps scripted: which steps run, what the log says, which
// boxes show. The operations' ordinary course runs end to end in the
// supervisor's tests, against the fake server and steamcmd.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include "core/app/log.h"
#include "core/server/recipes.h"
#include "core/server/steps/simple_steps.h"
#include "support/manual_clock.h"
#include "support/qt_print.h"

namespace {

using namespace std::chrono_literals;

// Notes its name in the journal as it starts and ends at once, failing with
// what the test gives it.
class NotedStep : public Step {
public:
    // An empty failure means the step succeeds, so a step that fails without a text cannot be
    // scripted. The journal is kept by reference and must outlive the step.
    NotedStep(Clock& clock, QString name, QStringList& journal, QString failure)
        : Step(clock, ServerActivity::None),
          name_(std::move(name)),
          journal_(journal),
          failure_(std::move(failure)) {}

protected:
    // The name goes in before the step ends, because ending it may start the next step inside this
    // very call. Noted afterwards, the names would come out in the wrong order.
    void run() override {
        journal_ << name_;
        if (failure_.isEmpty())
            succeed();
        else
            fail(failure_);
    }

private:
    QString name_;
    QStringList& journal_;
    QString failure_;
};

// A kit of noted steps; the log's lines, the boxes and the calling off of an
// update go in the same journal.
struct Kit {
    ManualClock clock;
    Log log;
    QStringList journal;
    // The key is the exact name given to noted(), such as "backup update if saves". It is looked
    // up when the step is made, so a test fills this in before it makes the operation.
    std::map<QString, QString> failures;  // by step name

    // The log's listener, like the functions in kit(), captures this, so a Kit must stay where it
    // is and outlive the operation. The tests declare it before the operation, which is therefore
    // destroyed first.
    Kit() {
        log.attach([this](const QString& line) { journal << QStringLiteral("log: ") + line; });
    }
    std::unique_ptr<Step> noted(const QString& name) {
        const auto failure = failures.find(name);
        return std::make_unique<NotedStep>(clock, name, journal,
                                           failure == failures.end() ? QString() : failure->second);
    }
    // The values are given by position and must follow the order of StepKit's fields. What an
    // operation chooses, such as the kind of backup or the source of the launch, becomes part of
    // the step's name, so a wrong choice shows as a different journal entry.
    StepKit kit() {
        return StepKit{
            clock,
            log,
            [this] { return noted(QStringLiteral("stop")); },
            [this](BackupKind kind, bool only_with_saves) {
                return noted(QStringLiteral("backup ") + backup_kind_id(kind) +
                             (only_with_saves ? QStringLiteral(" if saves") : QString()));
            },
            [this](bool attended) {
                return noted(attended ? QStringLiteral("steamcmd attended")
                                      : QStringLiteral("steamcmd unattended"));
            },
            [this](bool attended) {
                // Two steps for one run of steamcmd: an update takes the turn first and can put
                // the stop and the backup between it and the run.
                return StepKit::TurnAndRun{noted(QStringLiteral("steamcmd's turn")),
                                           noted(attended ? QStringLiteral("steamcmd attended")
                                                          : QStringLiteral("steamcmd unattended"))};
            },
            [this](const QString& zip_path) { return noted(QStringLiteral("check ") + zip_path); },
            [this](const QString& zip_path) { return noted(QStringLiteral("restore ") + zip_path); },
            [this](LaunchSource source) {
                return noted(source == LaunchSource::Fields ? QStringLiteral("launch from the fields")
                                                            : QStringLiteral("launch the last command"));
            },
            [this] { journal << QStringLiteral("update called off"); },
            [this](const Notice& notice) -> std::unique_ptr<Step> {
                // A real step, not a noted one: its notice comes out through the operation's
                // signal, and the test that listens there writes the box into the journal.
                return std::make_unique<TellStep>(clock, notice);
            },
            1s,
            [this] { return noted(QStringLiteral("fetch steamcmd")); },
        };
    }
};

// steamcmd is fetched in the update's turn at the folder's steamcmd, before a
// running server is stopped; a failed download (which says so itself) ends
// the update there, quietly, the server running on.
TEST(Recipes, AnUpdateThatFetchesSteamcmdDoesSoInItsTurnBeforeAnythingElse) {
    const QString turn = QStringLiteral("steamcmd's turn");
    const QString fetch = QStringLiteral("fetch steamcmd");
    const struct {
        const char* name;
        bool running;
        bool fetch_fails;
        QStringList journal;
    } cases[] = {
        {"running", true, false,
         {turn, fetch, QStringLiteral("stop"), QStringLiteral("backup update if saves"),
          QStringLiteral("steamcmd attended"), QStringLiteral("launch the last command")}},
        {"stopped", false, false, {turn, fetch, QStringLiteral("backup update if saves"), QStringLiteral("steamcmd attended")}},
        {"running, the download fails", true, true, {turn, fetch}},
        {"stopped, the download fails", false, true, {turn, fetch}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Kit k;
        if (c.fetch_fails) k.failures[fetch] = QStringLiteral("服务器返回 HTTP 404");
        // The last argument asks for the fetch. The test below leaves it out, and its journals go
        // from the turn straight to the stop.
        auto operation = update_operation(k.kit(), c.running, true, true);
        std::optional<QString> outcome;
        QObject::connect(operation.get(), &Step::ended, [&](const QString& failure) { outcome = failure; });
        // The noted steps end inside start(), so the signal has to be connected beforehand, and
        // the outcome is there on return without moving the clock.
        operation->start();
        ASSERT_TRUE(outcome);
        // Empty even when the download fails: the 404 given to the step is not passed on as the
        // operation's failure.
        EXPECT_EQ(*outcome, QString());
        EXPECT_EQ(k.journal, c.journal);
    }
}

TEST(Recipes, AFailedBackupCallsTheUpdateOffAndBringsBackWhatRan) {
    const QString failed = QStringLiteral("备份失败：无法创建备份文件夹：D:\\backups");
    const QString box = QStringLiteral("box: 更新前备份失败，已取消更新。\n原因见日志中的“备份失败”一行。");
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Operation>(const StepKit&)> make;
        QStringList before;  // the backup
        // Serves twice: as the name of the step that fails and as its entry in the journal,
        // between the other two lists.
        QString backup;
        QString operation;
        QString follow_up;
        QStringList journal;  // after the backup
    };
    // The box shows only for the operator's own update. A launch follows wherever a stop came
    // first, and "update called off" appears only where there was an update, so the plain restart
    // lacks it.
    const Case cases[] = {
        {"the operator's update of a running server: it starts again as it ran",
         [](const StepKit& kit) { return update_operation(kit, true, true); },
         {QStringLiteral("steamcmd's turn"), QStringLiteral("stop")},
         QStringLiteral("backup update if saves"),
         QStringLiteral("更新"),
         QStringLiteral("更新"),
         {QStringLiteral("log: ") + failed, QStringLiteral("update called off"), box,
          QStringLiteral("launch the last command")}},
        {"the scheduled restart: it restarts all the same",
         [](const StepKit& kit) { return scheduled_restart_operation(kit, false, true); },
         {QStringLiteral("stop")},
         QStringLiteral("backup schedule if saves"),
         QStringLiteral("重启"),
         QStringLiteral("重启"),
         {QStringLiteral("log: ") + failed, QStringLiteral("log: 正在重启服务器..."),
          QStringLiteral("launch from the fields")}},
        {"the scheduled restart with an update: the old build starts again",
         [](const StepKit& kit) { return scheduled_restart_operation(kit, true, true); },
         {QStringLiteral("steamcmd's turn"), QStringLiteral("stop")},
         QStringLiteral("backup update if saves"),
         QStringLiteral("更新"),
         QStringLiteral("更新"),
         {QStringLiteral("log: ") + failed, QStringLiteral("update called off"),
          QStringLiteral("log: 正在重启服务器..."), QStringLiteral("launch from the fields")}},
        {"the update of a stopped server with nobody there: nothing more, and no box",
         [](const StepKit& kit) { return unattended_update_operation(kit, true); },
         {},
         QStringLiteral("backup update if saves"),
         QStringLiteral("更新"),
         QString(),
         {QStringLiteral("log: ") + failed, QStringLiteral("update called off")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kit k;
        k.failures[c.backup] = failed;
        auto operation = c.make(k.kit());
        EXPECT_EQ(operation->name(), c.operation);
        EXPECT_EQ(operation->follow_up(), c.follow_up);
        std::optional<QString> outcome;
        QObject::connect(operation.get(), &Step::ended, [&](const QString& failure) { outcome = failure; });
        QObject::connect(operation.get(), &Step::notice,
                         [&](const Notice& notice) { k.journal << QStringLiteral("box: ") + notice.text; });
        operation->start();
        // start() runs as far as the pause, and the kit's pause is the same 1s, so this lets the
        // launch begin. An operation without a pause has ended already.
        k.clock.advance(1s);  // the pause before a restart's start
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, QString());
        // A copy, since c is const and << appends in place. For the plain scheduled restart it
        // grows from "stop" by the backup's name and then by the three entries after it.
        QStringList journal = c.before;
        EXPECT_EQ(k.journal, journal << c.backup << c.journal);
    }
}

}  // namespace
