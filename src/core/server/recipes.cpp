/*
 * Each function here builds a chain of steps and returns it without running anything. A handler
 * given beside a step makes the steps that take over when that step fails, and it receives the
 * reason as text. Such handlers run long after the recipe function has returned, so they hold the
 * kit or the plan by value; the clock and the log inside are still references and must outlive the
 * operation. Where steamcmd's turn is taken apart from its run, the turn goes in early and the run
 * is kept aside until the steps between them are in place.
 */
#include "core/server/recipes.h"

#include <QFileInfo>

#include "core/server/steps/ask_exit_step.h"
#include "core/server/steps/end_from_outside_step.h"
#include "core/server/steps/simple_steps.h"

namespace {

using Steps = std::vector<std::unique_ptr<Step>>;

// Takes ownership of the raw pointers: an initializer list only lets its elements be copied, which
// a unique_ptr forbids, so callers pass release()d steps.
Steps steps_of(std::initializer_list<Step*> steps) {
    Steps list;
    for (Step* step : steps) list.emplace_back(step);
    return list;
}

std::unique_ptr<Step> called_off(const StepKit& kit) {
    return std::make_unique<CallStep>(kit.clock, [update_called_off = kit.update_called_off] {
        update_called_off();
        return QString();
    });
}

// The operator pressed "下载/更新" and waits for it: the box says why nothing came.
Notice update_called_off_notice() {
    return Notice::error(QStringLiteral("更新前备份失败，已取消更新。\n原因见日志中的“备份失败”一行。"));
}

// Right after steamcmd's turn, before anything else of an update: without
// room nothing is stopped.
void add_space_check(const StepKit& kit, StepGroup& group, bool attended) {
    if (kit.space_check) group.then(kit.space_check(attended));
}

// Shared by the plain restarts and by a scheduled update whose backup failed; the server must
// already be stopped when these steps run.
void add_restart(const StepKit& kit, StepGroup& group) {
    group.then(log_step(kit.clock, kit.log, QStringLiteral("正在重启服务器...")))
        .then(std::make_unique<WaitStep>(kit.clock, kit.restart_delay, ServerActivity::Starting))
        .then(kit.start(LaunchSource::Fields));
}

}  // namespace

std::unique_ptr<StepGroup> stop_recipe(Clock& clock, const Log& log, RconClient& rcon, const StopPlan& plan) {
    auto stop = std::make_unique<StepGroup>(clock);
    stop->done_when_process_ends();
    // `plan` is copied because this also serves as the failure handler, called when the caller's
    // plan may be gone.
    const auto from_outside = [&clock, &log, plan](const QString& why) {
        Steps steps;
        steps.push_back(
            std::make_unique<EndFromOutsideStep>(clock, log, plan.process, why, plan.outside_wait, plan.on_kill));
        return steps;
    };
    // Without a password neither the save nor the exit request could go over RCON, so the outside
    // steps become the stop itself instead of its fallback.
    if (plan.save.rcon.password.isEmpty()) {
        for (auto& step : from_outside(QStringLiteral("无法通过 RCON 保存世界：未设置管理员密码"))) stop->then(std::move(step));
        return stop;
    }
    // One handler covers both steps: a failed save skips the exit request and goes straight to
    // ending the process from outside.
    stop->then(std::make_unique<SaveWorldStep>(clock, log, rcon, plan.save, plan.save_wait))
        .then(std::make_unique<AskExitStep>(clock, log, rcon, plan.save.rcon, plan.exit_wait))
        .on_failure(from_outside);
    return stop;
}

std::unique_ptr<Operation> start_operation(const StepKit& kit) {
    auto start = std::make_unique<Operation>(kit.clock, QStringLiteral("启动"), QString(), QStringLiteral("已取消启动"));
    start->then(kit.start(LaunchSource::Fields));
    return start;
}

std::unique_ptr<Operation> stop_operation(const StepKit& kit) {
    auto stop = std::make_unique<Operation>(kit.clock, QStringLiteral("停止"));
    stop->then(kit.stop());
    return stop;
}

std::unique_ptr<Operation> restart_operation(const StepKit& kit) {
    auto restart = std::make_unique<Operation>(kit.clock, QStringLiteral("重启"), QStringLiteral("重启"),
                                               QStringLiteral("已取消重启"));
    restart->then(kit.stop());
    add_restart(kit, *restart);
    return restart;
}

std::unique_ptr<Operation> update_operation(const StepKit& kit, bool server_running, bool backup_first,
                                            bool fetch_steamcmd_first) {
    const QString name = QStringLiteral("更新");
    auto update = std::make_unique<Operation>(kit.clock, name, server_running ? name : QString());
    StepKit::TurnAndRun steamcmd;
    // The turn is a step of its own only when something must happen between taking it and running
    // steamcmd. For a stopped server with steamcmd present and no space check, the chain is just
    // the backup, if asked for, and steamcmd.
    if (server_running || fetch_steamcmd_first || kit.space_check) {
        // The turn is taken as the update is asked; the download of steamcmd
        // and the look at the drive come in it, before a running server stops:
        // updates take turns in the order they were asked, and no other
        // server's download or update runs beside this one.
        steamcmd = kit.steamcmd_turn_first(true);
        update->then(std::move(steamcmd.turn));
        // The empty handler adds nothing after a failed download, since that step reports its own
        // result. The stop comes later in the chain, so a running server is not touched.
        if (fetch_steamcmd_first) update->then(kit.fetch_steamcmd(), [](const QString&) { return Steps{}; });
        add_space_check(kit, *update, true);
        if (server_running) update->then(kit.stop());
    } else {
        steamcmd.run = kit.steamcmd(true);
    }
    if (backup_first) {
        // By now a running server has been stopped, so the handler has to start it again as well
        // as call the update off.
        update->then(kit.backup(BackupKind::Update, true), [kit, server_running](const QString& why) {
            Steps steps = steps_of({log_step(kit.clock, kit.log, why).release(), called_off(kit).release()});
            // Told at once: the start after it ends only once the server is ready.
            steps.push_back(kit.tell(update_called_off_notice()));
            if (server_running) steps.push_back(kit.start(LaunchSource::LastCommand));
            return steps;
        });
    }
    update->then(std::move(steamcmd.run));
    // The last command brings the server back as it was running, whereas a restart picks up the
    // fields as they are by then.
    if (server_running) update->follow_up_from_here().then(kit.start(LaunchSource::LastCommand));
    return update;
}

std::unique_ptr<Operation> scheduled_restart_operation(const StepKit& kit, bool with_update, bool backup_first) {
    const QString name = with_update ? QStringLiteral("更新") : QStringLiteral("重启");
    auto restart = std::make_unique<Operation>(kit.clock, name, name, QStringLiteral("已取消重启"));
    StepKit::TurnAndRun steamcmd;
    if (with_update) {
        // The turn is taken before the stop, so the server keeps running while it waits behind
        // another update.
        steamcmd = kit.steamcmd_turn_first(false);
        restart->then(std::move(steamcmd.turn));
        add_space_check(kit, *restart, false);
    }
    restart->then(kit.stop());
    if (backup_first) {
        restart->then(kit.backup(with_update ? BackupKind::Update : BackupKind::Schedule, true),
                      [kit, with_update](const QString& why) {
                          // The old build starts again: a restart needs no backup.
                          auto instead = std::make_unique<StepGroup>(kit.clock);
                          instead->then(log_step(kit.clock, kit.log, why));
                          if (with_update) instead->then(called_off(kit));
                          add_restart(kit, *instead);
                          return steps_of({instead.release()});
                      });
    }
    if (!with_update) {
        add_restart(kit, *restart);
        return restart;
    }
    restart->then(log_step(kit.clock, kit.log, QStringLiteral("正在更新服务器，更新后将重新启动...")))
        .then(std::move(steamcmd.run))
        .follow_up_from_here()
        .then(kit.start(LaunchSource::LastCommand));
    return restart;
}

// There is no stop or start here, so the server must be stopped already and stays so. A failed
// backup is logged and calls the update off, but opens no box.
std::unique_ptr<Operation> unattended_update_operation(const StepKit& kit, bool backup_first) {
    auto update = std::make_unique<Operation>(kit.clock, QStringLiteral("更新"));
    StepKit::TurnAndRun steamcmd;
    if (kit.space_check) {
        steamcmd = kit.steamcmd_turn_first(false);
        update->then(std::move(steamcmd.turn));
        add_space_check(kit, *update, false);
    } else {
        steamcmd.run = kit.steamcmd(false);
    }
    if (backup_first) {
        update->then(kit.backup(BackupKind::Update, true), [kit](const QString& why) {
            return steps_of({log_step(kit.clock, kit.log, why).release(), called_off(kit).release()});
        });
    }
    update->then(std::move(steamcmd.run));
    return update;
}

std::unique_ptr<Operation> backup_operation(const StepKit& kit, BackupKind kind) {
    auto backup = std::make_unique<Operation>(kit.clock, QStringLiteral("备份"));
    // With false, the exemption for a server that has no world yet is not asked for.
    backup->then(kit.backup(kind, false));
    return backup;
}

std::unique_ptr<Operation> restore_operation(const StepKit& kit, const QString& zip_path) {
    const QString name = QFileInfo(zip_path).fileName();
    auto restore = std::make_unique<Operation>(kit.clock, QStringLiteral("恢复备份"));
    // The zip is checked before the backup, so a damaged one costs no backup. The two-argument
    // arg() fills both places in one pass: a "%2" in the file name stays as it is.
    restore->then(kit.check_backup(zip_path), [kit, name](const QString& problem) {
        return steps_of({log_step(kit.clock, kit.log, QStringLiteral("恢复失败：") + problem).release(),
                         kit.tell(Notice::error(QStringLiteral("无法恢复 %1：\n%2").arg(name, problem))).release()});
    });
    // With true, a server that has no world yet can still be restored to, as there is nothing to
    // back up.
    restore->then(kit.backup(BackupKind::Restore, true), [kit](const QString& why) {
        const QString message = QStringLiteral("无法备份当前存档，已取消恢复");
        return steps_of({log_step(kit.clock, kit.log, why).release(), log_step(kit.clock, kit.log, message).release(),
                         kit.tell(Notice::error(message)).release()});
    });
    // Must stay last: the current saves are replaced only after the zip has passed its check and
    // the backup step has succeeded.
    restore->then(kit.restore_backup(zip_path));
    return restore;
}
