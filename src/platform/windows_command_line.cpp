/*
 * Builds the line in one pass over each argument, holding backslashes back in a counter until the
 * next character shows whether they must be doubled. Arguments that pre_quoted_option accepts skip
 * this and are copied untouched.
 */
#include "platform/windows_command_line.h"

namespace platform {
namespace {

bool name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Accepts -N="a b", but not -N="a"b", where the first quote after the opening one is not the last
// character.
bool pre_quoted_option(const std::string& argument) {
    const std::size_t equals = argument.find('=');
    // At least `-N=""`.
    if (argument.size() < 5 || argument[0] != '-' || equals == std::string::npos || equals < 2) return false;
    for (std::size_t i = 1; i < equals; ++i)
        if (!name_character(argument[i])) return false;
    const std::size_t open = equals + 1;
    const std::size_t close = argument.size() - 1;
    if (close <= open || argument[open] != '"' || argument[close] != '"') return false;
    // A backslash before the closing quote would make it a quote of the value.
    if (argument[close - 1] == '\\') return false;
    return argument.find('"', open + 1) == close;
}

void append_argument(std::string& line, const std::string& argument) {
    if (pre_quoted_option(argument)) {
        line += argument;
        return;
    }
    const bool quoted = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
    if (quoted) line += '"';
    // The run of backslashes not yet written. Two of them before a double quote come out as five,
    // then the quote.
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only right before a quote.
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(quoted ? backslashes * 2 : backslashes, '\\');
    if (quoted) line += '"';
}

}  // namespace

std::string windows_command_line(const std::vector<std::string>& arguments) {
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) line += ' ';
        append_argument(line, arguments[i]);
    }
    return line;
}

}  // namespace platform
