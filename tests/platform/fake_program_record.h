#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/utf8_path.h"

// Reads, without Qt, what the fake program at `exe` recorded of its first
// start: its arguments (UTF-8). Waits up to `timeout` for the record to be
// complete, since the fake runs on its own.
inline std::optional<std::vector<std::string>> wait_for_fake_arguments(
    const std::filesystem::path& exe, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::filesystem::path record = exe;
    record += ".record";
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(record, std::ios::binary);
        std::vector<std::string> arguments;
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("arg=", 0) == 0) {
                std::string argument;
                for (std::size_t i = 4; i < line.size(); ++i) {
                    if (line[i] == '\\' && i + 1 < line.size()) ++i;  // the fake escapes '\' as "\\"
                    argument += line[i];
                }
                arguments.push_back(argument);
            }
            if (line == "end") return arguments;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}
