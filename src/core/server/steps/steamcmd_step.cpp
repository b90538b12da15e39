#include "core/server/steps/steamcmd_step.h"

#include <QDir>
#include <utility>

#include "core/server/server_update.h"
#include "core/server/steamcmd_lock.h"
#include "core/server/steps/steamcmd_run.h"
#include "core/tasks/task_groups.h"

SteamcmdStep::SteamcmdStep(const AppContext& context, ServerSteamcmd& steamcmd, bool attended,
                           std::function<void(bool updated)> finished)
    : Step(*context.clock, ServerActivity::Updating),
      context_(context),
      steamcmd_use_(steamcmd),
      attended_(attended),
      finished_(std::move(finished)) {}

// The turn goes with the step: one that still waits leaves the queue.
SteamcmdStep::~SteamcmdStep() {
    // The runs use the hold and the turn; they end first. steamcmd runs on.
    runs_.reset();
    if (std::exchange(holds_lock_, false)) steamcmd_use_.release();
}

// Once steamcmd has ended the server is stopped, whatever follows.
ServerActivity SteamcmdStep::activity() const {
    return exited_ ? ServerActivity::None : ServerActivity::Updating;
}

void SteamcmdStep::run() {
    if (adopted_) {
        // Found at start-up, before any other steamcmd could begin: other
        // servers queue behind it. Should a check hold steamcmd after all, it
        // keeps its hold.
        if (!turn_) turn_ = steamcmd_use_.join_for_update(Log{});
        start_steamcmd();
        return;
    }
    if (!turn_) turn_ = steamcmd_use_.join_for_update(context_.log);
    // Another server's steamcmd, a check of this one or a steamcmd found
    // running comes first; the update shows as under way meanwhile.
    connect(turn_.get(), &SteamcmdTurn::granted, this, &SteamcmdStep::start_steamcmd);
    if (turn_->held()) start_steamcmd();
}

void SteamcmdStep::start_steamcmd() {
    if (!running() || runs_) return;
    if (!adopted_ && steamcmd_use_.holder() != ServerSteamcmd::Holder::None) {
        // This server's check runs in the update's turn (it began while the
        // server stopped); the update begins once whoever waited for the
        // check has heard its outcome.
        connect(&steamcmd_use_, &ServerSteamcmd::released, this, &SteamcmdStep::start_steamcmd,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    // The turn and the hold stay from one run to the next: no other
    // steamcmd comes between.
    SteamcmdRun::Hooks hooks;
    hooks.progress = [this](const QString& text, int percent) { emit progress(text, percent); };
    hooks.started = [this] {
        if (!holds_lock_) holds_lock_ = steamcmd_use_.take(ServerSteamcmd::Holder::Update);
    };
    Retry::Policy retries;
    retries.retries = RETRIES;
    retries.delay = RETRY_DELAY;
    retries.again = [this](const QString& failure) {
        if (!failure.isEmpty() || !last_run_) return false;
        const SteamcmdRun::Result& result = last_run_->result();
        return !result.exit_code_unknown && worth_retrying(result.ending);
    };
    retries.before_retry = [this](int retry) {
        context_.log(QStringLiteral("正在重试 steamcmd（第 %1 次）").arg(retry));
    };
    runs_ = std::make_unique<Retry>(
        clock(),
        [this, hooks](int) {
            auto run = std::make_unique<SteamcmdRun>(context_, steamcmd_use_, turn_.get(), attended_,
                                                     std::exchange(adopted_, nullptr), hooks);
            last_run_ = run.get();
            return run;
        },
        std::move(retries));
    connect(runs_.get(), &Task::ended, this, &SteamcmdStep::on_runs_ended);
    runs_->start();
}

void SteamcmdStep::let_go() {
    if (std::exchange(holds_lock_, false)) steamcmd_use_.release();
    if (turn_) {
        turn_->give_back();
        turn_.reset();
    }
    exited_ = true;
    emit activity_changed(ServerActivity::None);
}

// A failure of the runs: steamcmd could not be started, and has said why.
void SteamcmdStep::on_runs_ended(const QString& failure) {
    const SteamcmdRun::Result result = last_run_ ? last_run_->result() : SteamcmdRun::Result{};
    let_go();
    bool updated = false;
    if (!failure.isEmpty()) {
        if (attended_ && result.start_notice) emit notice(*result.start_notice);
    } else {
        const UpdateReport report =
            report_update(context_, result.ending, result.exit_code, result.manifest_complete);
        if (attended_) emit notice(report.notice);
        updated = report.updated;
    }
    if (finished_) finished_(updated);
    succeed();
}

SteamcmdTurnStep::SteamcmdTurnStep(const AppContext& context, ServerSteamcmd& steamcmd, SteamcmdStep& run)
    : Step(*context.clock, ServerActivity::Updating),
      context_(context),
      steamcmd_use_(steamcmd),
      run_(&run) {}

SteamcmdTurnStep::~SteamcmdTurnStep() = default;

void SteamcmdTurnStep::run() {
    turn_ = steamcmd_use_.join_for_update(context_.log);
    connect(turn_.get(), &SteamcmdTurn::granted, this, &SteamcmdTurnStep::on_granted);
    if (turn_->held()) on_granted();
}

void SteamcmdTurnStep::on_granted() {
    if (!running() || !turn_) return;
    // A running server stops only once a steamcmd found running has ended.
    if (steamcmd_use_.wait_for_steamcmd_found_running(
            *turn_, QDir::toNativeSeparators(context_.paths.steamcmd_exe), context_.log))
        return;
    // The run keeps the turn; a run called off meanwhile lets it go with this step.
    if (run_)
        run_->use_turn(std::move(turn_));
    else
        turn_.reset();
    succeed();
}
