#include "core/server/steps/steamcmd_step.h"

#include <utility>

#include "core/server/server_update.h"
#include "core/server/steamcmd_lock.h"
#include "platform/child_process.h"

SteamcmdStep::SteamcmdStep(const AppContext& context, ServerSteamcmd& steamcmd, bool attended,
                           std::function<void(bool updated)> finished)
    : Step(*context.clock, ServerActivity::Updating),
      context_(context),
      steamcmd_use_(steamcmd),
      attended_(attended),
      finished_(std::move(finished)) {}

// The turn goes with the step: one that still waits leaves the queue.
SteamcmdStep::~SteamcmdStep() {
    // The watch thread posts to this step; it ends first. steamcmd runs on.
    watch_.reset();
    if (std::exchange(holds_lock_, false)) steamcmd_use_.release();
}

void SteamcmdStep::adopt(std::shared_ptr<platform::ChildProcess> process) { steamcmd_ = std::move(process); }

// Once steamcmd has ended the server is stopped, whatever follows.
ServerActivity SteamcmdStep::activity() const { return exited_ ? ServerActivity::None : ServerActivity::Updating; }

void SteamcmdStep::run() {
    if (steamcmd_) {
        // Found at start-up, before any other steamcmd could begin: other
        // servers queue behind it. Should a check hold steamcmd after all, it
        // keeps its hold.
        if (!turn_) turn_ = steamcmd_use_.join_for_update(Log{});
        watch();
        return;
    }
    if (!turn_) turn_ = steamcmd_use_.join_for_update(context_.log);
    if (!turn_->held()) {
        // Another server's steamcmd, or a check of this one, comes first; the
        // update shows as under way meanwhile.
        connect(turn_.get(), &SteamcmdTurn::granted, this, &SteamcmdStep::start_steamcmd);
        return;
    }
    start_steamcmd();
}

void SteamcmdStep::start_steamcmd() {
    if (!running()) return;
    if (steamcmd_use_.holder() != ServerSteamcmd::Holder::None) {
        // This server's check runs in the update's turn (it began while the
        // server stopped); the update begins once whoever waited for the
        // check has heard its outcome.
        connect(&steamcmd_use_, &ServerSteamcmd::released, this, &SteamcmdStep::start_steamcmd,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    auto started = ::start_steamcmd(context_, attended_);
    if (!started.process) {
        give_back_turn();
        exited_ = true;
        emit activity_changed(ServerActivity::None);
        if (attended_ && started.notice) emit notice(*started.notice);
        end(false);
        return;
    }
    steamcmd_ = std::move(started.process);
    watch();
}

void SteamcmdStep::give_back_turn() {
    if (!turn_) return;
    turn_->give_back();
    turn_.reset();
}

// Holds steamcmd while it runs, and waits for its end on a thread of the watch's.
void SteamcmdStep::watch() {
    holds_lock_ = steamcmd_use_.take(ServerSteamcmd::Holder::Update);
    watch_ = std::make_unique<platform::ExitWatch>(steamcmd_, [this](int exit_code) {
        QMetaObject::invokeMethod(this, [this, exit_code] { on_exit(exit_code); }, Qt::QueuedConnection);
    });
}

void SteamcmdStep::on_exit(int exit_code) {
    watch_.reset();
    steamcmd_.reset();
    if (std::exchange(holds_lock_, false)) steamcmd_use_.release();
    give_back_turn();
    exited_ = true;
    emit activity_changed(ServerActivity::None);
    // A steamcmd found running at start-up tells its parent, not us, how it ended.
    if (exit_code == platform::ChildProcess::UNKNOWN_EXIT_CODE) {
        context_.log(QStringLiteral("steamcmd 已结束（由之前的 Quorvane 启动，无法得知结果）"));
        end(false);
        return;
    }
    const UpdateReport report = report_update(context_, exit_code);
    if (attended_) emit notice(report.notice);
    end(report.updated);
}

void SteamcmdStep::end(bool updated) {
    if (finished_) finished_(updated);
    succeed();
}

SteamcmdTurnStep::SteamcmdTurnStep(const AppContext& context, ServerSteamcmd& steamcmd, SteamcmdStep& run)
    : Step(*context.clock, ServerActivity::Updating), context_(context), steamcmd_use_(steamcmd), run_(&run) {}

SteamcmdTurnStep::~SteamcmdTurnStep() = default;

void SteamcmdTurnStep::run() {
    turn_ = steamcmd_use_.join_for_update(context_.log);
    if (turn_->held()) {
        on_granted();
        return;
    }
    connect(turn_.get(), &SteamcmdTurn::granted, this, &SteamcmdTurnStep::on_granted);
}

void SteamcmdTurnStep::on_granted() {
    if (!running()) return;
    // The run keeps the turn; a run called off meanwhile lets it go with this step.
    if (run_)
        run_->use_turn(std::move(turn_));
    else
        turn_.reset();
    succeed();
}
