#pragma once

#include <string>
#include <vector>

namespace platform {

// Joins arguments (the program first) into one Windows command line that the
// C runtime splits back into exactly these arguments: separated by one space;
// an argument that is empty or holds a space or tab is enclosed in double
// quotes; a double quote is written as \" with the backslashes right before it
// doubled; backslashes at the end of a quoted argument are doubled; every
// other backslash stays as it is. Pure text work, usable on every system.
//
// One form is the exception: an option already quoted by its caller,
// `-Name="value"` (Name of ASCII letters, digits and _, a value without a
// double quote and not ending in a backslash), goes in as it is written, for
// programs that read such options from their own command line. The C runtime
// reads it as the one argument `-Name=value`. Any other argument holding a
// quote is escaped as above.
std::string windows_command_line(const std::vector<std::string>& arguments);

}  // namespace platform
