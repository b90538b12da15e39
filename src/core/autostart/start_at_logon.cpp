/*
 * Makes, removes and looks up the logon task by running schtasks on a background worker. Both
 * public functions copy the LogonTask into that worker, which does the blocking part, and its
 * plain result then goes to a callback tied to `owner`. When the task is changed, failure travels
 * as a string that is empty on success, so writing the XML and running schtasks report in one
 * form.
 */
#include "core/autostart/start_at_logon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <string>
#include <vector>

#include "core/app/atomic_file.h"
#include "core/app/run_in_background.h"

namespace {

// A std::exception becomes a run with its text in `error`, so callers judge the outcome from the
// returned CapturedRun alone.
platform::CapturedRun run_schtasks(const QString& schtasks, const QStringList& arguments) {
    std::vector<std::string> texts;
    for (const QString& argument : arguments) texts.push_back(argument.toStdString());
    try {
        return platform::run_captured(schtasks.toStdString(), texts, SCHTASKS_TIME_LIMIT);
    } catch (const std::exception& e) {
        platform::CapturedRun failed;
        failed.error = e.what();
        return failed;
    }
}

// Why the definition could not be written for schtasks; empty when it was.
QString write_definition(const LogonTask& task) {
    QDir().mkpath(QFileInfo(task.definition_file).path());
    return write_file_atomically(task.definition_file, logon_task_file_bytes(task)).value_or(QString());
}

// The failure of making or removing the task; empty when it succeeded.
QString change_task(const LogonTask& task, bool on) {
    if (!on) return schtasks_failure(run_schtasks(task.schtasks, logon_task_delete_arguments(task)));
    // Without an account the trigger would be any user's, which only an administrator may make.
    if (task.account.isEmpty()) return QStringLiteral("无法确定当前 Windows 用户");
    if (const QString failure = write_definition(task); !failure.isEmpty()) return failure;
    const QString failure = schtasks_failure(run_schtasks(task.schtasks, logon_task_create_arguments(task)));
    // Done after a failed run too: the XML is needed only while schtasks reads it.
    QFile::remove(task.definition_file);
    return failure;
}

}  // namespace

void find_logon_task(const LogonTask& task, QObject* owner, std::function<void(bool exists)> found) {
    run_in_background(
        owner,
        [task] {
            const platform::CapturedRun run = run_schtasks(task.schtasks, logon_task_query_arguments(task));
            return run.started && !run.timed_out && run.exit_code == 0;
        },
        std::move(found));
}

void set_logon_task(AppContext& context, const LogonTask& task, QObject* owner, bool on,
                    std::function<void(const Notice& outcome, bool exists)> done) {
    // `context` is captured by reference, so it must still be alive when the result arrives.
    run_in_background(
        owner, [task, on] { return change_task(task, on); },
        [&context, on, done = std::move(done)](const QString& failure) {
            if (failure.isEmpty()) {
                const QString text =
                    on ? QStringLiteral("已设置开机自动启动") : QStringLiteral("已取消开机自动启动");
                context.log(text);
                done(Notice::information(QStringLiteral("提示"), text), on);
                return;
            }
            const QString text =
                (on ? QStringLiteral("无法设置开机自动启动：") : QStringLiteral("无法取消开机自动启动：")) +
                failure;
            context.log(text);
            // The task is not looked up again: a failed creation passes false and a failed removal
            // true, taken as the state before the request.
            done(Notice::error(text), !on);
        });
}
