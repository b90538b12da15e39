/*
 * Reports that there is no scheduler and no account name.
 */
#include "platform/task_scheduler.h"

namespace platform {

bool task_scheduler_available() { return false; }

std::string current_account() { return {}; }

}  // namespace platform
