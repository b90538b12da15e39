#pragma once

#include <string>

// The PATH of this test process, in UTF-8, and its list separator.
std::string path_variable();
void set_path_variable(const std::string& value);
char path_list_separator();
