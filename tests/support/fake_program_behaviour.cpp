#include "fake_program_behaviour.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "platform/command_line.h"
#include "platform/executable_dir.h"
#include "platform/utf8_path.h"

namespace fake {

namespace {

Behaviour read_behaviour(const std::string& path) {
    Behaviour behaviour;
    std::ifstream in(platform::path_from_utf8(path), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find('=');
        if (eq != std::string::npos) behaviour[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return behaviour;
}

int count_runs(const std::string& record_path) {
    std::ifstream in(platform::path_from_utf8(record_path), std::ios::binary);
    int runs = 0;
    std::string line;
    while (std::getline(in, line)) runs += line == "run" ? 1 : 0;
    return runs;
}

}  // namespace

std::string escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'n')
            out += '\n';
        else if (next == 'r')
            out += '\r';
        else if (next == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += next;
    }
    return out;
}

int Start::number(const std::string& key, int fallback) const {
    const auto it = behaviour.find(key);
    return it == behaviour.end() ? fallback : std::stoi(it->second);
}

std::string Start::text(const std::string& key, const std::string& fallback) const {
    const auto it = behaviour.find(key);
    return it == behaviour.end() ? fallback : unescape(it->second);
}

Start prepare(int argc, char** argv) {
    Start start;
    start.self = platform::executable_path();
    start.behaviour = read_behaviour(start.self + ".behaviour");
    start.earlier_runs = count_runs(start.self + ".record");
    start.argc = argc;
    start.argv = argv;
    if (start.text("ignore_term") == "1") std::signal(SIGTERM, SIG_IGN);
    return start;
}

void announce(const Start& start) {
    {
        std::ofstream record(platform::path_from_utf8(start.self + ".record"),
                             std::ios::binary | std::ios::app);
        record << "run\n";
        record << "exe_dir=" << escape(platform::executable_dir()) << "\n";
        record << "cwd=" << escape(platform::path_to_utf8(std::filesystem::current_path())) << "\n";
        for (const auto& argument : platform::own_arguments(start.argc, start.argv))
            record << "arg=" << escape(argument) << "\n";
        if (const std::string line = raw_command_line(); !line.empty())
            record << "command_line=" << escape(line) << "\n";
        record << "end\n";
    }
    if (const std::string file = start.text("require_absent"); !file.empty()) {
        std::error_code ec;
        if (std::filesystem::exists(platform::path_from_utf8(file), ec)) {
            std::cerr << file << " exists" << std::endl;
            std::exit(97);
        }
    }
    std::cout << start.text("stdout");
    if (const std::string file = start.text("stdout_file"); !file.empty()) {
        std::ifstream in(platform::path_from_utf8(file), std::ios::binary);
        if (!in) {
            std::cerr << "cannot read " << file << std::endl;
            std::exit(96);
        }
        std::cout << in.rdbuf();
    }
    std::cout << std::flush;
    std::cerr << start.text("stderr") << std::flush;
    if (start.text("helper") == "1") start_helper(start.self);
}

int finish(const Start& start) {
    if (const std::string file = start.text("create_file"); !file.empty()) {
        const auto target = platform::path_from_utf8(file);
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        std::ofstream(target, std::ios::binary).put('\n');
    }
    if (const std::string file = start.text("write_file"); !file.empty()) {
        const auto target = platform::path_from_utf8(file);
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        std::ofstream(target, std::ios::binary) << start.text("write_text");
    }
    std::istringstream codes(start.text("exit_codes"));
    std::string code;
    for (int i = 0; std::getline(codes, code, ','); ++i)
        if (i == start.earlier_runs) return std::stoi(code);
    return start.number("exit_code", 0);
}

int linger_and_finish(const Start& start) {
    const int linger = start.number("linger_ms", 0);
    if (linger < 0) wait_until_killed();
    std::this_thread::sleep_for(std::chrono::milliseconds(linger));
    return finish(start);
}

void wait_until_killed() {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace fake
