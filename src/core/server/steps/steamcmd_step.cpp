#include "core/server/steps/steamcmd_step.h"

#include <utility>

#include "core/server/server_update.h"
#include "core/server/steamcmd_lock.h"
#include "platform/child_process.h"

SteamcmdStep::SteamcmdStep(const AppContext& context, SteamcmdLock& lock, bool attended,
                           std::function<void(bool updated)> finished)
    : Step(*context.clock, ServerActivity::Updating),
      context_(context),
      lock_(lock),
      attended_(attended),
      finished_(std::move(finished)) {}

SteamcmdStep::~SteamcmdStep() {
    // The watch thread posts to this step; it ends first. steamcmd runs on.
    watch_.reset();
    if (std::exchange(holds_lock_, false)) lock_.release();
}

void SteamcmdStep::adopt(std::shared_ptr<platform::ChildProcess> process) { steamcmd_ = std::move(process); }

// Once steamcmd has ended the server is stopped, whatever follows.
ServerActivity SteamcmdStep::activity() const { return exited_ ? ServerActivity::None : ServerActivity::Updating; }

void SteamcmdStep::run() {
    if (steamcmd_) {
        // Found at start-up, before any check could begin; should one hold
        // steamcmd after all, it keeps its hold.
        watch();
        return;
    }
    start_steamcmd();
}

void SteamcmdStep::start_steamcmd() {
    if (!running()) return;
    if (lock_.holder() != SteamcmdLock::Holder::None) {
        // steamcmd is busy with a check; the update shows as under way
        // meanwhile, and begins once whoever waited for the check has heard its outcome.
        connect(&lock_, &SteamcmdLock::released, this, &SteamcmdStep::start_steamcmd,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    auto started = ::start_steamcmd(context_, attended_);
    if (!started.process) {
        exited_ = true;
        emit activity_changed(ServerActivity::None);
        if (attended_ && started.notice) emit notice(*started.notice);
        end(false);
        return;
    }
    steamcmd_ = std::move(started.process);
    watch();
}

// Holds steamcmd while it runs, and waits for its end on a thread of the watch's.
void SteamcmdStep::watch() {
    holds_lock_ = lock_.take(SteamcmdLock::Holder::Update);
    watch_ = std::make_unique<platform::ExitWatch>(steamcmd_, [this](int exit_code) {
        QMetaObject::invokeMethod(this, [this, exit_code] { on_exit(exit_code); }, Qt::QueuedConnection);
    });
}

void SteamcmdStep::on_exit(int exit_code) {
    watch_.reset();
    steamcmd_.reset();
    if (std::exchange(holds_lock_, false)) lock_.release();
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
