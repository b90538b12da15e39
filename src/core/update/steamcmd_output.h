#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// What steamcmd's console lines say about an "+app_update" run: how far it
// has come, and how it ended. The lines come from outside (steamcmd's
// console_log.txt); what is read here only ever chooses a text.

// "Update state (0x61) downloading, progress: 45.23 (5000000 / 11000000)":
// the state names the phase, the number the share.
enum class SteamcmdPhase { Updating, Downloading, Verifying, Preallocating };

struct SteamcmdProgress {
    SteamcmdPhase phase = SteamcmdPhase::Updating;
    int percent = 0;  // 0..100, rounded down
};

// Nothing for a line that is no progress line or that cannot be read.
std::optional<SteamcmdProgress> parse_progress_line(QStringView line);

// "正在下载服务器文件 45%"; without a share only what happens.
QString progress_text(SteamcmdPhase phase, std::optional<int> percent);

// What the lines of one run said about its end, gathered line by line.
struct SteamcmdLines {
    // "Error! App '2430930' state is 0x202 after update job."
    std::optional<unsigned> error_state;
    // "ERROR! Failed to install app '2430930' (No subscription)"
    bool no_subscription = false;
    // steamcmd downloaded itself anew ("Downloading update", "Update complete, launching").
    bool self_updated = false;
    // Any sign that it came to the app: progress, success or an error about it.
    bool app_work = false;

    void read(QStringView line);
};

enum class SteamcmdEnding {
    Done,            // exit code 0: what it left is checked in the manifest
    SelfUpdated,     // updated itself and quit before doing the app's work: run again
    DiskFull,        // state 0x202 / 0x212
    Unfinished,      // state 0x402 / 0x602: the download broke off
    NoSubscription,  // "No subscription", or code 8 without a state line
    LoginFailed,     // code 5
    TimedOut,        // code 1: timed out waiting for the app's information
    Other,
};

SteamcmdEnding steamcmd_ending(int exit_code, const SteamcmdLines& lines);
// The same for a run whose exit code is not known (a steamcmd this tool did
// not start): the failures its lines name, otherwise Done, for what it left
// (the server program, the manifest) to confirm.
SteamcmdEnding steamcmd_ending_from_lines(const SteamcmdLines& lines);

// Failures that a connection to Steam explains, which a new run often gets past.
bool worth_retrying(SteamcmdEnding ending);

// What the operator reads about a failed run ("磁盘空间不足"); nothing for
// endings told with their exit code as before.
std::optional<QString> ending_sentence(SteamcmdEnding ending);
