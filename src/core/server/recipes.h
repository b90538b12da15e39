#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include "core/backup/backup_archive.h"
#include "core/server/operation/step.h"
#include "core/server/server_launch.h"
#include "core/server/steps/save_world_step.h"

class Log;
namespace platform {
class ChildProcess;
}

// The operations on a server, written out as steps. A recipe only lists
// steps and what a failure leads to; the supervisor runs them, one
// operation at a time.

// What a stop needs to know of the server it stops.
struct StopPlan {
    std::shared_ptr<platform::ChildProcess> process;
    SaveWorldStep::Target save;  // the console's address and password, the files that confirm a save
    std::chrono::milliseconds save_wait;
    std::chrono::milliseconds exit_wait;
    // Between the requests from outside: console close, terminate, kill.
    std::chrono::milliseconds outside_wait;
    // Called when it came to killing the process.
    std::function<void()> on_kill;
};

// save → ask to exit; when either fails, end it from outside (with the
// reason in the log). Without an admin password straight from outside. The
// stop is done when the process has ended, whichever step ran.
std::unique_ptr<StepGroup> stop_recipe(Clock& clock, const Log& log, RconClient& rcon, const StopPlan& plan);

// The steps the recipes below are made of, each made when the recipe is
// written (the stop finds the process when it starts).
struct StepKit {
    Clock& clock;
    const Log& log;
    std::function<std::unique_ptr<Step>()> stop;
    // A backup of `kind`; with `only_with_saves` none is needed where no world exists yet.
    std::function<std::unique_ptr<Step>(BackupKind kind, bool only_with_saves)> backup;
    std::function<std::unique_ptr<Step>(bool attended)> steamcmd;
    // steamcmd's run with a step that takes its turn at the folder's
    // steamcmd first, keeping it for the run (the server's stop goes between).
    struct TurnAndRun {
        std::unique_ptr<Step> turn;
        std::unique_ptr<Step> run;
    };
    std::function<TurnAndRun(bool attended)> steamcmd_turn_first;
    std::function<std::unique_ptr<Step>(const QString& zip_path)> check_backup;
    std::function<std::unique_ptr<Step>(const QString& zip_path)> restore_backup;
    // Starts the server and waits until it is ready, with the fields as they
    // are then or with the last start's command.
    std::function<std::unique_ptr<Step>(LaunchSource source)> start;
    // Without a backup of the saves, no update: logs it and tells whoever waits for the update's end.
    std::function<void()> update_called_off;
    std::function<std::unique_ptr<Step>(const Notice& notice)> tell;
    std::chrono::milliseconds restart_delay;
    // Downloads steamcmd; says itself how it went.
    std::function<std::unique_ptr<Step>()> fetch_steamcmd = {};
    // Room on the install's drive, looked at right after steamcmd's turn is
    // taken and before anything else of an update happens (every update then
    // takes its turn first): its failure calls the whole update off. None: no look.
    std::function<std::unique_ptr<Step>(bool attended)> space_check = {};
};

// "启动": the start with the fields as they are, ending once the server is ready.
std::unique_ptr<Operation> start_operation(const StepKit& kit);
std::unique_ptr<Operation> stop_operation(const StepKit& kit);
// stop → pause → start with the fields as they are then.
std::unique_ptr<Operation> restart_operation(const StepKit& kit);
// "下载/更新" pressed: with the server running, steamcmd's turn → stop →
// backup → steamcmd → start again; otherwise backup → steamcmd. A failed
// backup calls the update off (with a box), and a server stopped for it
// starts again. A running server waits for its turn running, so that no
// other server's update keeps it stopped. With `fetch_steamcmd_first`
// steamcmd is downloaded in that turn, before anything else: a failed
// download ends the update there, a running server running on.
std::unique_ptr<Operation> update_operation(const StepKit& kit, bool server_running, bool backup_first,
                                            bool fetch_steamcmd_first = false);
// The schedule's restart: (steamcmd's turn with `with_update`) → stop →
// backup → (steamcmd) → start. A failed backup calls only the update off:
// the old build starts again.
std::unique_ptr<Operation> scheduled_restart_operation(const StepKit& kit, bool with_update, bool backup_first);
// steamcmd for a stopped server, with nobody at the keyboard.
std::unique_ptr<Operation> unattended_update_operation(const StepKit& kit, bool backup_first);
std::unique_ptr<Operation> backup_operation(const StepKit& kit, BackupKind kind);
// check the zip → back up the current saves → put the zip's in their place;
// a damaged zip or a failed backup changes nothing, and says so in a box.
std::unique_ptr<Operation> restore_operation(const StepKit& kit, const QString& zip_path);
