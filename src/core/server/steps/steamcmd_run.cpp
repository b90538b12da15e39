#include "core/server/steps/steamcmd_run.h"

#include <QDir>
#include <algorithm>
#include <utility>

#include "core/app/clock.h"
#include "core/app/run_in_background.h"
#include "core/server/server_update.h"
#include "core/server/steamcmd_lock.h"
#include "core/server/steps/steamcmd_step.h"
#include "core/update/app_manifest.h"
#include "core/update/console_log_tail.h"
#include "platform/child_process.h"

// What the reads of one steamcmd run share, one read at a time, off the UI thread.
struct SteamcmdRun::Poll {
    ConsoleLogTail log;
    QString manifest_file;
};

SteamcmdRun::SteamcmdRun(const AppContext& context, ServerSteamcmd& steamcmd, SteamcmdTurn* turn,
                         bool attended, std::shared_ptr<platform::ChildProcess> found_running, Hooks hooks)
    : Task(*context.clock),
      context_(context),
      steamcmd_use_(steamcmd),
      turn_(turn),
      attended_(attended),
      hooks_(std::move(hooks)),
      steamcmd_(std::move(found_running)),
      found_running_(steamcmd_ != nullptr) {
    poll_timer_.setInterval(context.steamcmd_poll_interval);
    connect(&poll_timer_, &QTimer::timeout, this, [this] { poll(false); });
}

// The watch thread posts to this run; it ends first. steamcmd runs on.
SteamcmdRun::~SteamcmdRun() { watch_.reset(); }

void SteamcmdRun::run() {
    if (steamcmd_)
        watch();
    else
        launch();
}

// The log is measured before steamcmd starts: what it held before is another run's.
void SteamcmdRun::launch() {
    // Each run looks again: a steamcmd left running may have been started
    // since; the turn comes back once it has ended.
    if (turn_ && steamcmd_use_.wait_for_steamcmd_found_running(
                     *turn_, QDir::toNativeSeparators(context_.paths.steamcmd_exe), context_.log)) {
        connect(turn_, &SteamcmdTurn::granted, this, &SteamcmdRun::launch, Qt::SingleShotConnection);
        return;
    }
    poll_ = std::make_shared<Poll>(
        Poll{ConsoleLogTail(steamcmd_log_file(context_.paths)), context_.paths.server_manifest_file});
    poll_->log.skip_to_end();
    auto started = ::start_steamcmd(context_, attended_);
    if (!started.process) {
        poll_.reset();
        result_.start_notice = started.notice;
        fail(QStringLiteral("无法启动 steamcmd"));
        return;
    }
    steamcmd_ = std::move(started.process);
    watch();
}

// Reads how far steamcmd has come, and waits for its end on a thread of the watch's.
void SteamcmdRun::watch() {
    if (hooks_.started) hooks_.started();
    // One found running began before we looked: only what it writes from now on is read.
    if (!poll_) {
        poll_ = std::make_shared<Poll>(
            Poll{ConsoleLogTail(steamcmd_log_file(context_.paths)), context_.paths.server_manifest_file});
        poll_->log.skip_to_end();
    }
    lines_ = {};
    exit_code_.reset();
    shown_phase_.reset();
    shown_percent_ = -1;
    last_progress_line_ms_ = clock().now_ms();
    hooks_.progress(progress_text(SteamcmdPhase::Updating, std::nullopt), -1);
    poll_timer_.start();
    watch_ = std::make_unique<platform::ExitWatch>(steamcmd_, [this](int exit_code) {
        QMetaObject::invokeMethod(
            this, [this, exit_code] { on_exit(exit_code); }, Qt::QueuedConnection);
    });
}

// One read at a time: a read that would overlap the running one waits for the next tick.
void SteamcmdRun::poll(bool to_end) {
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

void SteamcmdRun::on_poll(const PollResult& result, bool to_end) {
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
    } else if (result.manifest_percent &&
               now - last_progress_line_ms_ >= SteamcmdStep::PROGRESS_LINE_WAIT.count()) {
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
void SteamcmdRun::show_progress(SteamcmdPhase phase, int percent) {
    percent = std::clamp(percent, 0, 100);
    if (shown_phase_ == phase && percent <= shown_percent_) return;
    shown_phase_ = phase;
    shown_percent_ = percent;
    hooks_.progress(progress_text(phase, percent), percent);
}

void SteamcmdRun::on_exit(int exit_code) {
    watch_.reset();
    steamcmd_.reset();
    poll_timer_.stop();
    exit_code_ = exit_code;
    if (!poll_running_) poll(true);
}

void SteamcmdRun::conclude(int exit_code, bool manifest_complete) {
    hooks_.progress(QString(), -1);
    poll_.reset();
    // A steamcmd found running is no child of ours: its exit code is its
    // parent's to learn, so on every system alike what it wrote and left
    // behind says how it went.
    const bool unknown = found_running_ || exit_code == platform::ChildProcess::UNKNOWN_EXIT_CODE;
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
    result_ = Result{ending, exit_code, unknown, manifest_complete, std::nullopt};
    succeed();
}
