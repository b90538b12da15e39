/*
 * Reads and replaces this process's PATH through the C environment, treating an unset PATH as
 * empty.
 */
#include "platform/path_variable.h"

#include <cstdlib>

std::string path_variable() {
    const char* value = std::getenv("PATH");
    return value != nullptr ? value : "";
}

void set_path_variable(const std::string& value) { setenv("PATH", value.c_str(), 1); }

char path_list_separator() { return ':'; }
