#include "core/server/steps/steamcmd_step.h"

#include <QDir>

#include <algorithm>
#include <utility>

#include "core/app/run_in_background.h"
#include "core/server/server_update.h"
#include "core/server/steamcmd_lock.h"
#include "core/update/app_manifest.h"
#include "core/update/console_log_tail.h"
#include "platform/child_process.h"

// What the reads of one steamcmd run share, one read at a time, off the UI thread.
struct SteamcmdStep::Poll {
    ConsoleLogTail log;
    QString manifest_file;
};

SteamcmdStep::SteamcmdStep(const AppContext& context, ServerSteamcmd& steamcmd, bool attended,
                           std::function<void(bool updated)> finished)
    : Step(*context.clock, ServerActivity::Updating),
      context_(context),
      steamcmd_use_(steamcmd),
      attended_(attended),
      finished_(std::move(finished)) {
    poll_timer_.setInterval(context.steamcmd_poll_interval);
    connect(&poll_timer_, &QTimer::timeout, this, [this] { poll(false); });
}

// The turn goes with the step: one that still waits leaves the queue.
SteamcmdStep::~SteamcmdStep() {
    // The watch thread posts to this step; it ends first. steamcmd runs on.
    watch_.reset();
    if (std::exchange(holds_lock_, false)) steamcmd_use_.release();
}

void SteamcmdStep::adopt(std::shared_ptr<platform::ChildProcess> process) {
    steamcmd_ = std::move(process);
    adopted_ = true;
}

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
    // Another server's steamcmd, a check of this one or a steamcmd found
    // running comes first; the update shows as under way meanwhile.
    connect(turn_.get(), &SteamcmdTurn::granted, this, &SteamcmdStep::start_steamcmd);
    if (turn_->held()) start_steamcmd();
}

void SteamcmdStep::start_steamcmd() {
    if (!running() || steamcmd_) return;
    if (steamcmd_use_.holder() != ServerSteamcmd::Holder::None && !holds_lock_) {
        // This server's check runs in the update's turn (it began while the
        // server stopped); the update begins once whoever waited for the
        // check has heard its outcome.
        connect(&steamcmd_use_, &ServerSteamcmd::released, this, &SteamcmdStep::start_steamcmd,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    launch();
}

// The log is measured before steamcmd starts: what it held before is another run's.
void SteamcmdStep::launch() {
    // Each run looks again: a steamcmd left running may have been started
    // since; the turn comes back once it has ended.
    if (turn_ && steamcmd_use_.wait_for_steamcmd_found_running(
                     *turn_, QDir::toNativeSeparators(context_.paths.steamcmd_exe), context_.log))
        return;
    poll_ = std::make_shared<Poll>(Poll{ConsoleLogTail(steamcmd_log_file(context_.paths)),
                                        context_.paths.server_manifest_file});
    poll_->log.skip_to_end();
    auto started = ::start_steamcmd(context_, attended_);
    if (!started.process) {
        poll_.reset();
        if (std::exchange(holds_lock_, false)) steamcmd_use_.release();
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

// Holds steamcmd while it runs (a run again keeps the hold), reads how far
// it has come, and waits for its end on a thread of the watch's.
void SteamcmdStep::watch() {
    if (!holds_lock_) holds_lock_ = steamcmd_use_.take(ServerSteamcmd::Holder::Update);
    // One found running began before we looked: only what it writes from now on is read.
    if (!poll_) {
        poll_ = std::make_shared<Poll>(Poll{ConsoleLogTail(steamcmd_log_file(context_.paths)),
                                            context_.paths.server_manifest_file});
        poll_->log.skip_to_end();
    }
    lines_ = {};
    exit_code_.reset();
    shown_phase_.reset();
    shown_percent_ = -1;
    last_progress_line_ms_ = clock().now_ms();
    emit progress(progress_text(SteamcmdPhase::Updating, std::nullopt), -1);
    poll_timer_.start();
    watch_ = std::make_unique<platform::ExitWatch>(steamcmd_, [this](int exit_code) {
        QMetaObject::invokeMethod(this, [this, exit_code] { on_exit(exit_code); }, Qt::QueuedConnection);
    });
}

// One read at a time: a read that would overlap the running one waits for the next tick.
void SteamcmdStep::poll(bool to_end) {
    if (poll_running_ || !poll_) return;
    poll_running_ = true;
    run_in_background(
        this,
        [poll = poll_, to_end] {
            PollResult result;
            result.lines = to_end ? poll->log.read_rest() : poll->log.read();
            if (const AppManifestRead manifest = read_app_manifest(poll->manifest_file); manifest.manifest) {
                result.manifest_percent = manifest.manifest->download_percent();
                result.manifest_complete = manifest.manifest->complete();
            }
            return result;
        },
        [this, to_end](const PollResult& result) { on_poll(result, to_end); });
}

void SteamcmdStep::on_poll(const PollResult& result, bool to_end) {
    poll_running_ = false;
    std::optional<SteamcmdProgress> latest;
    for (const QString& line : result.lines) {
        lines_.read(line);
        if (const auto progress = parse_progress_line(line)) latest = progress;
    }
    const qint64 now = clock().now_ms();
    if (latest) {
        last_progress_line_ms_ = now;
        show_progress(latest->phase, latest->percent);
    } else if (result.manifest_percent && now - last_progress_line_ms_ >= PROGRESS_LINE_WAIT.count()) {
        show_progress(SteamcmdPhase::Downloading, *result.manifest_percent);
    }
    if (!exit_code_) return;
    // steamcmd has ended meanwhile: its last lines are read before its end is judged.
    if (to_end)
        conclude(*exit_code_, result.manifest_complete);
    else
        poll(true);
}

// Within a phase the share only grows: the log's lines and the manifest's
// counts may disagree a little, and the bar must not jump back.
void SteamcmdStep::show_progress(SteamcmdPhase phase, int percent) {
    percent = std::clamp(percent, 0, 100);
    if (shown_phase_ == phase && percent <= shown_percent_) return;
    shown_phase_ = phase;
    shown_percent_ = percent;
    emit progress(progress_text(phase, percent), percent);
}

void SteamcmdStep::on_exit(int exit_code) {
    watch_.reset();
    steamcmd_.reset();
    poll_timer_.stop();
    exit_code_ = exit_code;
    if (!poll_running_) poll(true);
}

void SteamcmdStep::conclude(int exit_code, bool manifest_complete) {
    emit progress(QString(), -1);
    poll_.reset();
    // A steamcmd found running at start-up is no child of ours: its exit code
    // is its parent's to learn, so on every system alike what it wrote and
    // left behind says how it went.
    const bool unknown = adopted_ || exit_code == platform::ChildProcess::UNKNOWN_EXIT_CODE;
    if (unknown) exit_code = platform::ChildProcess::UNKNOWN_EXIT_CODE;
    SteamcmdEnding ending = unknown ? steamcmd_ending_from_lines(lines_) : steamcmd_ending(exit_code, lines_);
    if (ending == SteamcmdEnding::SelfUpdated) {
        if (!reran_after_self_update_) {
            reran_after_self_update_ = true;
            context_.log(QStringLiteral("steamcmd 已自我更新，正在重新运行"));
            launch();
            return;
        }
        // Once is enough: what it left is judged as any other end.
        ending = exit_code == 0 ? SteamcmdEnding::Done : SteamcmdEnding::Other;
    }
    if (!unknown && worth_retrying(ending) && retries_ < RETRIES) {
        ++retries_;
        context_.log(QStringLiteral("正在重试 steamcmd（第 %1 次）").arg(retries_));
        // The turn and the hold stay: no other steamcmd comes between.
        after(RETRY_DELAY, [this] { launch(); });
        return;
    }

    if (std::exchange(holds_lock_, false)) steamcmd_use_.release();
    give_back_turn();
    exited_ = true;
    emit activity_changed(ServerActivity::None);
    const UpdateReport report = report_update(context_, ending, exit_code, manifest_complete);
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
