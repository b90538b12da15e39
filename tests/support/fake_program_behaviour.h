#pragma once

// What the fake outside programs (fake_program.cpp, fake_server.cpp) share:
// how a start is recorded and the plain behaviour keys. Qt-free, because the
// plain fake is also built for the platform tests, which have no Qt.
//
// A fake appends how it was started to "<its own path>.record" (its folder,
// the current folder, its arguments and, on Windows, its command line as one
// text) and behaves as "<its own path>.behaviour" says, one key=value a line:
//   exit_code=N      exit with N (default 0)
//   exit_codes=A,B   the first start exits with A, the second with B, later ones
//                    as exit_code says
//   linger_ms=N      wait N ms before exiting; -1 waits until killed
//   ignore_term=1    ignore SIGTERM
//   stdout=TEXT      written to standard output (\n, \r, \\ and \xHH escapes)
//   stderr=TEXT      written to the error stream (same escapes)
//   stdout_file=PATH the file's bytes written to standard output after stdout;
//                    a file that cannot be read is reported on the error
//                    stream and ends the fake with 96
//   create_file=PATH created (empty) just before exiting
//   write_file=PATH  written with write_text (same escapes as stdout) just
//   write_text=TEXT  before exiting, after create_file; folders are created
//   require_absent=PATH  when PATH exists at the start, the fake says so on
//                    the error stream after recording its start, writes
//                    nothing else and exits with 97 at once
//   progress_lines=N like steamcmd's app_update: N lines "Update state (0x61)
//                    downloading, progress: P (DONE / TOTAL)" with P rising to
//                    100, written to standard output and appended to
//                    logs/console_log.txt beside the program, before linger_ms
//   progress_interval_ms=N  the pause after each of those lines (default 10)
//   progress_to=manifest    the share goes into the manifest's BytesDownloaded
//                    (StateFlags 1026) instead of into lines
//   console_log=TEXT appended to logs/console_log.txt beside the program
//                    (same escapes), after the progress
//   manifest=FLAGS,TO_DOWNLOAD,DOWNLOADED  just before exiting, writes
//                    steamapps/appmanifest_2430930.acf into the folder given
//                    after +force_install_dir, with those StateFlags and bytes
//   helper=1         after writing its output, starts a copy of itself that
//                    holds the same standard streams and runs until killed,
//                    as helpers of real programs may do (fake_program only)
// Values are read with the escapes of stdout, paths too: give them with '/'.

#include <map>
#include <string>

namespace fake {

using Behaviour = std::map<std::string, std::string>;

// The record's escapes (\\, \n, \r), and the behaviour file's (those and \xHH).
std::string escape(const std::string& text);
std::string unescape(const std::string& text);

struct Start {
    std::string self;  // the program's own path (UTF-8)
    Behaviour behaviour;
    int earlier_runs = 0;
    int argc = 0;
    char** argv = nullptr;

    // The value of `key`, or `fallback` when the behaviour does not set it.
    int number(const std::string& key, int fallback) const;
    // The value of `key` unescaped, or `fallback` when the behaviour does not set it.
    std::string text(const std::string& key, const std::string& fallback = {}) const;
};

// Reads the behaviour and, when asked, ignores SIGTERM from here on.
Start prepare(int argc, char** argv);

// Appends the start to the record, checks require_absent, writes stdout,
// stdout_file and stderr, and starts the helper.
void announce(const Start& start);

// Creates create_file, writes write_file and returns the exit code this
// start ends with.
int finish(const Start& start);

// The plain fake's life after announce(): linger_ms, then finish().
int linger_and_finish(const Start& start);

// The only argument of a helper (see helper=1): it keeps its standard streams
// and waits until killed, recording nothing.
inline constexpr const char* HELPER_ARGUMENT = "--fake-helper";

// Starts `self` as a helper that inherits our standard streams (one
// implementation per system).
void start_helper(const std::string& self);

// The command line exactly as the program received it (UTF-8), before the C
// runtime split it; empty where programs get their arguments apart (POSIX).
std::string raw_command_line();

[[noreturn]] void wait_until_killed();

}  // namespace fake
