#pragma once

#include <QString>
#include <QStringList>
#include <chrono>

#include "core/app/path_table.h"
#include "platform/captured_run.h"

// The task of Windows' Task Scheduler that starts the tool when the user logs
// on: one per application folder, made and removed with schtasks (the path
// table's schtasks_program). What runs schtasks is in start_at_logon.h.
struct LogonTask {
    QString schtasks;         // native separators
    QString name;             // "\Quorvane\Quorvane-<hash>"
    QString program;          // the tool's own, native separators
    QString app_dir;          // native separators
    QString account;          // whose logon starts it, "DOMAIN\user"
    QString definition_file;  // where the task's XML is written for schtasks to read
};

// The task of the application folder in `paths`, for the account this
// process runs as.
LogonTask logon_task_of(const PathTable& paths);

// schtasks answers at once; one that hangs must not keep the check box
// waiting for ever.
inline constexpr std::chrono::milliseconds SCHTASKS_TIME_LIMIT{30'000};

// Unique per application folder, so that two copies of the tool in two
// folders each keep their own task. Folder names may hold what a task name
// may not (: * ? " < > |), so only a hash of the path is used.
QString logon_task_name(const QString& app_dir);

// The task's definition as Task Scheduler's XML. It is given as XML rather
// than with /SC ONLOGON because schtasks' own logon trigger fires at any
// user's logon, which only an administrator may create; here the trigger is
// the one account's, delayed a minute so the desktop settles first. Task
// Scheduler's defaults would end the tool after three days, keep it from
// starting on battery and run it (and the servers it starts) below normal
// priority: all three are set otherwise.
QString logon_task_definition(const LogonTask& task);
// The bytes schtasks reads: UTF-16 with a byte order mark, as it requires.
QByteArray logon_task_file_bytes(const LogonTask& task);

// schtasks' arguments.
QStringList logon_task_query_arguments(const LogonTask& task);
QStringList logon_task_create_arguments(const LogonTask& task);
QStringList logon_task_delete_arguments(const LogonTask& task);

// Why a schtasks run failed, in its own words where it gave any; empty when
// it succeeded.
QString schtasks_failure(const platform::CapturedRun& run);
