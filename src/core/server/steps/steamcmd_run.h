#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "core/app/app_context.h"
#include "core/app/notice.h"
#include "core/tasks/task.h"
#include "core/update/steamcmd_output.h"

class ServerSteamcmd;
class SteamcmdTurn;

namespace platform {
class ChildProcess;
class ExitWatch;
}  // namespace platform

// One run of steamcmd in a turn that holds the folder's steamcmd: started
// (after a steamcmd of the folder found running has ended), or one found
// running watched, until it has ended and its last lines are read. When
// steamcmd only updated itself it runs once more. Succeeds whenever it ran;
// result() says how it ended. Fails only when steamcmd could not be started
// (the log, or the notice, says why).
//
// What steamcmd appends to its console_log.txt and the byte counts in the
// app's manifest are read off this thread and given to `progress`.
class SteamcmdRun : public Task {
    Q_OBJECT
public:
    struct Result {
        SteamcmdEnding ending = SteamcmdEnding::Other;
        int exit_code = 0;
        // Its exit code is not ours to learn (a steamcmd found running):
        // what it wrote and left behind says how it went.
        bool exit_code_unknown = false;
        bool manifest_complete = false;
        // Nothing was started; for a box when someone waits.
        std::optional<Notice> start_notice;
    };
    struct Hooks {
        // How far it has come (see Step::progress).
        std::function<void(const QString& text, int percent)> progress;
        // steamcmd runs: the caller holds it for the server from now on.
        std::function<void()> started;
    };

    // `found_running`: a steamcmd of this folder found running, watched
    // instead of starting one.
    SteamcmdRun(const AppContext& context, ServerSteamcmd& steamcmd, SteamcmdTurn* turn, bool attended,
                std::shared_ptr<platform::ChildProcess> found_running, Hooks hooks);
    ~SteamcmdRun() override;

    const Result& result() const { return result_; }

protected:
    void run() override;

private:
    struct Poll;
    struct PollResult {
        QStringList lines;
        std::optional<int> manifest_percent;
        bool manifest_complete = false;
    };

    void launch();
    void watch();
    void poll(bool to_end);
    void on_poll(const PollResult& result, bool to_end);
    void show_progress(SteamcmdPhase phase, int percent);
    void on_exit(int exit_code);
    void conclude(int exit_code, bool manifest_complete);

    const AppContext& context_;
    ServerSteamcmd& steamcmd_use_;
    SteamcmdTurn* turn_;
    bool attended_;
    Hooks hooks_;
    std::shared_ptr<platform::ChildProcess> steamcmd_;
    std::unique_ptr<platform::ExitWatch> watch_;
    bool found_running_;

    // What steamcmd has said in this run, and the reading of its log.
    std::shared_ptr<Poll> poll_;
    QTimer poll_timer_;
    bool poll_running_ = false;
    std::optional<int> exit_code_;  // steamcmd has ended; its last lines are still read
    SteamcmdLines lines_;
    qint64 last_progress_line_ms_ = 0;
    std::optional<SteamcmdPhase> shown_phase_;
    int shown_percent_ = -1;
    bool reran_after_self_update_ = false;
    Result result_;
};
