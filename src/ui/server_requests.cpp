/*
 * Stands between the operator's wishes and the server's operations. A request first looks for a
 * refusal, then asks what the operator must confirm, and calls the operation only if nothing
 * stopped it on the way. Closing goes in two phases: ask_close_choice() collects an answer for a
 * server without changing it, and carry_out() acts on the supervisors once all the answers are in.
 * Server states can change while a box is open, so they are read again after the questions where
 * it matters.
 */
#include "ui/server_requests.h"

#include <algorithm>

#include <QFileInfo>

#include "ui/message_boxes.h"
#include "core/app/notice.h"
#include "core/config/config_store.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "ui/show_notice.h"

namespace {

using Request = ServerOperations::Request;

// True means the operator has been told why the request can't go ahead, so callers just return
// without a message of their own.
bool refused(MessageBoxes& boxes, const ServerOperations& operations, Request request) {
    const auto notice = operations.refusal(request);
    if (notice) show_notice(boxes, *notice);
    return notice.has_value();
}

// A password that could not be unsealed loads empty; starting with it empty
// would run the server without the password the operator once set.
bool confirm_unsealed_passwords(MessageBoxes& boxes, const ConfigStore& config) {
    // One question per password, and the first "否" ends them all. With an empty list nothing is
    // asked and the start goes on.
    for (const QString& label : config.unsealed_passwords_left_empty()) {
        if (!boxes.question(QStringLiteral("确认启动"),
                            label + QStringLiteral("无法解密，将以空密码启动服务器。是否继续？")))
            return false;
    }
    return true;
}

}  // namespace

// The refusal comes first, so nobody is asked about passwords for a start that can't happen.
void request_start(MessageBoxes& boxes, ServerOperations& operations, const ConfigStore& config) {
    if (refused(boxes, operations, Request::Start) || !confirm_unsealed_passwords(boxes, config)) return;
    operations.start();
}

// The same checks as request_start(), boxes included, but starting is left to the caller.
bool ready_to_start(MessageBoxes& boxes, ServerOperations& operations, const ConfigStore& config) {
    return !refused(boxes, operations, Request::Start) && confirm_unsealed_passwords(boxes, config);
}

// Asks about the passwords only. Unlike ready_to_start() it looks for no refusal, so true doesn't
// mean that a start is possible now.
bool confirm_start_later(MessageBoxes& boxes, const ConfigStore& config) {
    return confirm_unsealed_passwords(boxes, config);
}

// A restart starts the server again with the same passwords, hence the same question.
void request_restart(MessageBoxes& boxes, ServerOperations& operations, const ConfigStore& config) {
    if (refused(boxes, operations, Request::Restart) || !confirm_unsealed_passwords(boxes, config)) return;
    operations.restart();
}

void request_update(MessageBoxes& boxes, ServerOperations& operations, const ServerSupervisor& supervisor) {
    if (refused(boxes, operations, Request::Update)) return;
    // Read once and passed on to update(), so the download it is told to make is the one the
    // operator agreed to.
    const bool fetch_steamcmd = operations.steamcmd_missing();
    if (fetch_steamcmd &&
        !boxes.question(QStringLiteral("下载 steamcmd"), QStringLiteral("未找到 steamcmd。是否自动下载？")))
        return;
    // Nothing is stopped here; a "是" only lets the update() call go ahead.
    if (supervisor.server_running() &&
        !boxes.question(QStringLiteral("确认更新"), QStringLiteral("服务器正在运行。是否先停止服务器再更新？")))
        return;
    operations.update(fetch_steamcmd);
}

void request_restore(MessageBoxes& boxes, ServerOperations& operations, const QString& zip_path) {
    if (refused(boxes, operations, Request::Restore)) return;
    // The question shows only the file's name, while restore() gets the whole path.
    const QString name = QFileInfo(zip_path).fileName();
    if (!boxes.question(QStringLiteral("确认恢复"),
                        QStringLiteral("确定要用 %1 恢复存档吗？当前存档会先备份。").arg(name)))
        return;
    operations.restore(zip_path);
}

namespace {

// What closing means for one server, asked but not yet carried out. Calling
// off what was to follow a stop under way (`stay_stopped`) waits until every
// server's question is answered: a "否" to any of them leaves all as they were.
struct CloseChoice {
    CloseAnswer answer = CloseAnswer::Close;
    bool stay_stopped = false;
};

// The order of the checks matters: a restore, then a backup, then the state alone. A backup can
// run beside a running server, and testing the state first would ask about the server without
// mentioning the backup that closing cuts short.
CloseChoice ask_close_choice(MessageBoxes& boxes, const ServerSupervisor& supervisor) {
    // "是" gives Close and "否" gives Stay; stay_stopped keeps its default of false.
    const auto ask = [&boxes](const QString& text) {
        return CloseChoice{boxes.question(QStringLiteral("确认关闭"), text) ? CloseAnswer::Close
                                                                            : CloseAnswer::Stay};
    };
    const ServerState state = supervisor.state();
    if (state == ServerState::Restoring) {
        // Cut short, a restore leaves the old saves; but it is nearly always
        // nearer its end than the operator thinks: let it finish.
        boxes.warning(QStringLiteral("警告"), QStringLiteral("正在恢复备份，请等待恢复完成后再关闭。"));
        return {CloseAnswer::Stay};
    }
    const QString follow_up = supervisor.follow_up();
    if (supervisor.backup_running() && !follow_up.isEmpty())
        return ask(QStringLiteral("正在备份存档，之后将%1服务器。关闭 Quorvane 会中断这次备份（不会留下不完整的备份文件）"
                                  "并取消这次%1，服务器将保持停止。确定要关闭吗？")
                       .arg(follow_up));
    if (supervisor.backup_running())
        return ask(QStringLiteral("正在备份存档。关闭 Quorvane 会中断这次备份（不会留下不完整的备份文件）。确定要关闭吗？"));
    switch (state) {
        case ServerState::Stopped:
            return {CloseAnswer::Close};
        case ServerState::Loading:
        case ServerState::Running:
            return ask(QStringLiteral("服务器仍在运行。关闭 Quorvane 不会停止服务器。确定要关闭吗？"));
        case ServerState::Starting:
            return ask(QStringLiteral("服务器即将重启。关闭 Quorvane 会取消这次重启。确定要关闭吗？"));
        case ServerState::Updating:
            return ask(QStringLiteral("服务器正在更新。关闭 Quorvane 不会中断 steamcmd，但不会在更新后启动服务器。"
                                      "确定要关闭吗？"));
        // With nothing to follow the stop there is no question: the window closes when the server
        // has stopped. With a follow-up the operator must first agree to lose it.
        case ServerState::Saving:
        case ServerState::Stopping:
            // What was to follow the stop (a start, an update) cannot outlive the tool.
            if (!follow_up.isEmpty() &&
                ask(QStringLiteral(
                        "服务器正在停止，之后将%1服务器。关闭 Quorvane 会取消这次%1，服务器停止后将保持停止。"
                        "确定要关闭吗？")
                        .arg(follow_up))
                        .answer == CloseAnswer::Stay)
                return {CloseAnswer::Stay};
            return {CloseAnswer::CloseWhenStopped, true};
        case ServerState::BackingUp:
        case ServerState::Restoring:
            break;  // answered above
    }
    return {CloseAnswer::Close};
}

// Every question has been answered and none kept the window open.
CloseAnswer carry_out(const std::vector<std::pair<ServerSupervisor*, CloseChoice>>& choices) {
    // This pass only reads. A single Stay returns before any supervisor has been touched, and one
    // server that is still stopping makes the whole close wait: Close and CloseWhenStopped
    // together give CloseWhenStopped.
    bool wait = false;
    for (const auto& [supervisor, choice] : choices) {
        if (choice.answer == CloseAnswer::Stay) return CloseAnswer::Stay;
        wait = wait || choice.answer == CloseAnswer::CloseWhenStopped;
    }
    for (const auto& [supervisor, choice] : choices) {
        const ServerState state = supervisor->state();
        // A stop that ended while the boxes were open has nothing left to call off.
        if (choice.stay_stopped && (state == ServerState::Saving || state == ServerState::Stopping))
            supervisor->stay_stopped_after_stop();
    }
    return wait ? CloseAnswer::CloseWhenStopped : CloseAnswer::Close;
}

}  // namespace

CloseAnswer ask_before_close(MessageBoxes& boxes, ServerSupervisor& supervisor) {
    return carry_out({{&supervisor, ask_close_choice(boxes, supervisor)}});
}

// Servers at rest share one question, and the busy ones are asked about one by one. With two
// servers running and a third updating, the operator sees one box that counts 2 and then one about
// the update.
CloseAnswer ask_before_close(MessageBoxes& boxes, const std::vector<ServerSupervisor*>& supervisors) {
    // At rest means that closing interrupts nothing: no backup, and no start, stop, update or
    // restore under way.
    const auto resting = [](const ServerSupervisor* supervisor) {
        const ServerState state = supervisor->state();
        return !supervisor->backup_running() &&
               (state == ServerState::Stopped || state == ServerState::Loading || state == ServerState::Running);
    };
    const auto running = std::count_if(supervisors.begin(), supervisors.end(), [&](const ServerSupervisor* supervisor) {
        return resting(supervisor) && supervisor->server_running();
    });
    if (running > 0 &&
        !boxes.question(QStringLiteral("确认关闭"),
                        QStringLiteral("有 %1 台服务器仍在运行。关闭 Quorvane 不会停止服务器。确定要关闭吗？").arg(running)))
        return CloseAnswer::Stay;
    std::vector<std::pair<ServerSupervisor*, CloseChoice>> choices;
    for (ServerSupervisor* supervisor : supervisors) {
        // Tested anew after the shared question: a server that became busy while that box was open
        // now gets a question of its own.
        if (resting(supervisor)) continue;
        choices.emplace_back(supervisor, ask_close_choice(boxes, *supervisor));
        // Later servers are not asked about, and those already answered for are unchanged, since
        // carry_out() has not run.
        if (choices.back().second.answer == CloseAnswer::Stay) return CloseAnswer::Stay;
    }
    // If every server was at rest the list is empty, and the answer is Close.
    return carry_out(choices);
}
