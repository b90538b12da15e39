// Stand-in for the server, steamcmd, certutil and the text editor in tests.
//
// It appends how it was started to "<its own path>.record" and then behaves as
// "<its own path>.behaviour" says, one key=value a line:
//   exit_code=N      exit with N (default 0)
//   exit_codes=A,B   the first start exits with A, the second with B, later ones
//                    as exit_code says
//   linger_ms=N      wait N ms before exiting; -1 waits until killed
//   ignore_term=1    ignore SIGTERM
//   stdout=TEXT      written to standard output (\n, \r, \\ and \xHH escapes)
//   stderr=TEXT      written to the error stream (same escapes)
//   create_file=PATH created (empty) just before exiting
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "platform/command_line.h"
#include "platform/executable_dir.h"
#include "platform/utf8_path.h"

namespace {

std::string escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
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
        if (next == 'n') out += '\n';
        else if (next == 'r') out += '\r';
        else if (next == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += next;
    }
    return out;
}

std::map<std::string, std::string> read_behaviour(const std::string& path) {
    std::map<std::string, std::string> behaviour;
    std::ifstream in(platform::path_from_utf8(path), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find('=');
        if (eq != std::string::npos) behaviour[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return behaviour;
}

int earlier_runs(const std::string& record_path) {
    std::ifstream in(platform::path_from_utf8(record_path), std::ios::binary);
    int runs = 0;
    std::string line;
    while (std::getline(in, line)) runs += line == "run" ? 1 : 0;
    return runs;
}

int exit_code(std::map<std::string, std::string>& behaviour, int run) {
    std::istringstream codes(behaviour["exit_codes"]);
    std::string code;
    for (int i = 0; std::getline(codes, code, ','); ++i)
        if (i == run) return std::stoi(code);
    return behaviour.count("exit_code") ? std::stoi(behaviour["exit_code"]) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string self = platform::executable_path();
    auto behaviour = read_behaviour(self + ".behaviour");
    if (behaviour["ignore_term"] == "1") std::signal(SIGTERM, SIG_IGN);

    const int run = earlier_runs(self + ".record");
    {
        std::ofstream record(platform::path_from_utf8(self + ".record"), std::ios::binary | std::ios::app);
        record << "run\n";
        record << "exe_dir=" << escape(platform::executable_dir()) << "\n";
        record << "cwd=" << escape(platform::path_to_utf8(std::filesystem::current_path())) << "\n";
        for (const auto& argument : platform::own_arguments(argc, argv)) record << "arg=" << escape(argument) << "\n";
        record << "end\n";
    }

    std::cout << unescape(behaviour["stdout"]) << std::flush;
    std::cerr << unescape(behaviour["stderr"]) << std::flush;

    const int linger = behaviour.count("linger_ms") ? std::stoi(behaviour["linger_ms"]) : 0;
    if (linger < 0) {
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(linger));

    if (!behaviour["create_file"].empty()) {
        const auto target = platform::path_from_utf8(unescape(behaviour["create_file"]));
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        std::ofstream(target, std::ios::binary).put('\n');
    }
    return exit_code(behaviour, run);
}
