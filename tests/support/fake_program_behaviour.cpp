/*
 * Carries out one start of a fake program, driven by a behaviour file and leaving a record, both
 * beside the executable. prepare() loads the keys and counts the earlier starts, announce()
 * appends this start and writes the output, and linger_and_finish() plays the progress, waits and
 * calls finish() for the closing files and the exit code. The calls must come in that order,
 * because the count would otherwise include the present start. The Start built by prepare() is
 * passed on unchanged, and the steps read their keys through its text() and number().
 */
#include "fake_program_behaviour.h"

#include <chrono>
#include <cstdio>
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

// Splits each line at its first '=', so "stdout=a=b" gives the value "a=b"; a line without one is
// skipped, and a repeated key keeps its last value. Values stay escaped until text() reads them. A
// missing file gives no keys, so the callers' fallbacks apply.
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

std::filesystem::path beside_self(const Start& start, const std::string& relative) {
    return platform::path_from_utf8(start.self).parent_path() / platform::path_from_utf8(relative);
}

void append_to_console_log(const Start& start, const std::string& text) {
    const auto log = beside_self(start, "logs/console_log.txt");
    std::error_code ec;
    std::filesystem::create_directories(log.parent_path(), ec);
    // The stream is a temporary that closes at the end of the statement, so a reader can see each
    // line as soon as it is added.
    std::ofstream(log, std::ios::binary | std::ios::app) << text << std::flush;
}

// The folder after +force_install_dir, as steamcmd takes it.
std::string install_dir(const Start& start) {
    const auto arguments = platform::own_arguments(start.argc, start.argv);
    // When the option is the last argument no folder follows it, and the result is empty.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "+force_install_dir") return arguments[i + 1];
    return {};
}

void write_manifest(const Start& start, long long flags, long long to_download, long long downloaded) {
    const std::string folder = install_dir(start);
    if (folder.empty()) return;
    const auto target = platform::path_from_utf8(folder) / "steamapps" / "appmanifest_2430930.acf";
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    // Replaced whole, as steamcmd does: a reader never sees half of it.
    const auto part = std::filesystem::path(target).concat(".part");
    {
        // The block around this stream ends before the rename, so the text is flushed and the file
        // closed by then.
        std::ofstream out(part, std::ios::binary);
        out << "\"AppState\"\n{\n\t\"appid\"\t\t\"2430930\"\n\t\"StateFlags\"\t\t\"" << flags
            << "\"\n\t\"buildid\"\t\t\"12345678\"\n\t\"BytesToDownload\"\t\t\"" << to_download
            << "\"\n\t\"BytesDownloaded\"\t\t\"" << downloaded << "\"\n}\n";
    }
    // Windows refuses a rename over a file that anyone holds open, however
    // they share it (the tool reads the manifest once a second; virus scanners
    // open files too): a writer on Windows tries again a moment later.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::rename(part, target, ec);
        if (!ec) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Counts only lines that are exactly "run". An argument "run" is stored as "arg=run", and escape()
// keeps line breaks out of the values, so neither adds to the count.
int count_runs(const std::string& record_path) {
    std::ifstream in(platform::path_from_utf8(record_path), std::ios::binary);
    int runs = 0;
    std::string line;
    while (std::getline(in, line)) runs += line == "run" ? 1 : 0;
    return runs;
}

}  // namespace

// Doubling the backslash lets unescape() tell a real line break from a backslash followed by n.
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
        // A backslash at the very end has nothing to escape and is kept.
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
            // In "\x41" i stands on the x, and the two digits after it give 'A'. With fewer than
            // two characters left the last branch runs instead, so "\x4" gives "x4".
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
    // Set before announce() writes the record, so a test that has seen the start can count on
    // SIGTERM being ignored.
    if (start.text("ignore_term") == "1") std::signal(SIGTERM, SIG_IGN);
    return start;
}

void announce(const Start& start) {
    {
        // The record is closed at the end of this block, before the require_absent check, so a
        // start that ends with 97 still counts as a run.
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
    if (const std::string manifest = start.text("manifest"); !manifest.empty()) {
        long long flags = 0, to_download = 0, downloaded = 0;
        // Anything short of three comma-separated numbers writes no manifest.
        if (std::sscanf(manifest.c_str(), "%lld,%lld,%lld", &flags, &to_download, &downloaded) == 3)
            write_manifest(start, flags, to_download, downloaded);
    }
    // With exit_codes=3,5 and exit_code=7 the first start has earlier_runs 0 and returns 3, the
    // second returns 5, and the third runs out of entries and returns 7.
    std::istringstream codes(start.text("exit_codes"));
    std::string code;
    for (int i = 0; std::getline(codes, code, ','); ++i)
        if (i == start.earlier_runs) return std::stoi(code);
    return start.number("exit_code", 0);
}

void act_like_steamcmd(const Start& start) {
    const int lines = start.number("progress_lines", 0);
    const int pause = start.number("progress_interval_ms", 10);
    const bool to_manifest = start.text("progress_to") == "manifest";
    constexpr long long total = 11'000'000;
    for (int i = 1; i <= lines; ++i) {
        // With 4 lines the first gives 11,000,000 * 1 / 4 = 2,750,000, printed as 25.00, and the
        // last gives exactly the total because i equals lines. With no lines the loop body, and so
        // the division, is not reached.
        const long long done = total * i / lines;
        if (to_manifest) {
            write_manifest(start, 1026, total, done);
        } else {
            char line[160];
            std::snprintf(line, sizeof line, "Update state (0x61) downloading, progress: %.2f (%lld / %lld)\n",
                          100.0 * static_cast<double>(done) / static_cast<double>(total), done, total);
            std::cout << line << std::flush;
            append_to_console_log(start, line);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    if (const std::string text = start.text("console_log"); !text.empty()) append_to_console_log(start, text);
}

int linger_and_finish(const Start& start) {
    act_like_steamcmd(start);
    const int linger = start.number("linger_ms", 0);
    // wait_until_killed() does not return, so with a negative linger finish() does not run and the
    // closing files are not written.
    if (linger < 0) wait_until_killed();
    std::this_thread::sleep_for(std::chrono::milliseconds(linger));
    return finish(start);
}

void wait_until_killed() {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

}  // namespace fake
