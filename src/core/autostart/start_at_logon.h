#pragma once

#include <QObject>
#include <functional>

#include "core/app/app_context.h"
#include "core/app/notice.h"
#include "core/autostart/logon_task.h"

// "开机后自动启动 Quorvane": the logon task of logon_task.h, looked up, made
// and removed off the UI thread. Results arriving after `owner` is gone are
// dropped.

// Hands `found` whether the task exists (false when schtasks could not say).
void find_logon_task(const LogonTask& task, QObject* owner, std::function<void(bool exists)> found);

// Makes the task (`on`) or removes it, logs the outcome ("已设置开机自动启动",
// "已取消开机自动启动", or why not in schtasks' own words) and hands `done`
// the box that says it, with whether the task exists now.
void set_logon_task(AppContext& context, const LogonTask& task, QObject* owner, bool on,
                    std::function<void(const Notice& outcome, bool exists)> done);
