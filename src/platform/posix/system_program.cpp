/*
 * Hands program names back unchanged and reports no system folder.
 */
#include "platform/system_program.h"

namespace platform {

std::string system_program(const std::string& name) { return name; }

std::string system_folder() { return {}; }

}  // namespace platform
