#pragma once

#include <string>

namespace platform {

// Whether this system has Windows' Task Scheduler (schtasks), through which
// the tool can have itself started when the user logs on.
bool task_scheduler_available();

// The account this process runs as, as the Task Scheduler names a user
// ("DOMAIN\user"), so that a task is started by this user's logon alone;
// empty where the system has no such name or it cannot be found.
std::string current_account();

}  // namespace platform
