#pragma once

// Qt-free control of the fake program, for the platform tests (which also run
// cross-compiled under Wine, where there is no Qt).

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/executable_dir.h"
#include "support/fake_program_behaviour.h"
#include "platform/utf8_path.h"

namespace plain_fake {

namespace fs = std::filesystem;

// A fresh temporary folder whose name holds a space and Chinese characters.
class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() /
                platform::path_from_utf8("临时 目录 " + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& utf8) const { return path_ / platform::path_from_utf8(utf8); }

private:
    fs::path path_;
};

// The fake program built with the tests (FAKE_PROGRAM_RELATIVE is its path
// relative to this test program's folder).
inline fs::path built_fake() {
    return platform::path_from_utf8(platform::executable_dir()) / FAKE_PROGRAM_RELATIVE;
}

// `name` with the extension that programs have here (".exe" on Windows).
inline std::string program_file_name(const std::string& name) {
    return name + platform::path_to_utf8(built_fake().extension());
}

// Copies the fake to `target` with one key=value a line of behaviour.
inline void install(const fs::path& target, const std::vector<std::string>& behaviour = {}) {
    fs::create_directories(target.parent_path());
    fs::copy_file(built_fake(), target, fs::copy_options::overwrite_existing);
    std::ofstream out(fs::path(target).concat(".behaviour"), std::ios::binary);
    for (const std::string& line : behaviour) out << line << '\n';
}

struct Run {
    std::string exe_dir;
    std::string cwd;
    std::vector<std::string> args;
    std::string command_line;  // on Windows: as one text, before it was split
};

// The runs the fake at `target` has recorded completely so far.
inline std::vector<Run> runs(const fs::path& target) {
    std::vector<Run> result;
    std::ifstream in(fs::path(target).concat(".record"), std::ios::binary);
    std::string line;
    Run run;
    while (std::getline(in, line)) {
        if (line == "run")
            run = {};
        else if (line == "end")
            result.push_back(run);
        else if (line.rfind("exe_dir=", 0) == 0)
            run.exe_dir = fake::unescape(line.substr(8));
        else if (line.rfind("cwd=", 0) == 0)
            run.cwd = fake::unescape(line.substr(4));
        else if (line.rfind("arg=", 0) == 0)
            run.args.push_back(fake::unescape(line.substr(4)));
        else if (line.rfind("command_line=", 0) == 0)
            run.command_line = fake::unescape(line.substr(13));
    }
    return result;
}

// Waits until the fake at `target` has recorded `count` runs.
inline std::vector<Run> wait_for_runs(const fs::path& target, std::size_t count = 1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        auto recorded = runs(target);
        if (recorded.size() >= count || std::chrono::steady_clock::now() > deadline) return recorded;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Removes the fake at `target` and its files. A fake that has recorded its
// run may still be ending, and Windows keeps a running program's file, so
// the removal is tried again for a while.
inline void remove(const fs::path& target) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code error;
    while (!fs::remove(target, error) && error && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fs::remove(fs::path(target).concat(".record"), error);
    fs::remove(fs::path(target).concat(".behaviour"), error);
}

}  // namespace plain_fake
