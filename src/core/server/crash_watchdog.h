#pragma once

#include <QString>
#include <chrono>
#include <deque>
#include <optional>

// Decides what follows a server's end that nobody asked for: an automatic
// restart, unless the server has crashed too often lately or keeps ending
// right after its start (it lacks something it needs to run, and restarting
// it again and again would not help).
class CrashWatchdog {
public:
    static constexpr std::chrono::milliseconds WINDOW{15 * 60'000};
    static constexpr int RESTARTS_IN_WINDOW = 3;
    // A server that ends this soon after its start, or with Windows' code for
    // a missing DLL (0xC0000135), lacks something it needs: the crash line
    // says what to install, and the watchdog stops after so many in a row.
    static constexpr std::chrono::milliseconds QUICK_EXIT{10'000};
    static constexpr int QUICK_EXITS_IN_A_ROW = 2;
    static constexpr int DLL_NOT_FOUND_EXIT_CODE = -1073741515;

    // A run ended after `ran_ms` (negative when not known: found running);
    // `requested` when it was asked to. Whether the end counts as quick.
    bool note_end(int exit_code, qint64 ran_ms, bool requested);

    // Why no restart may follow the crash now; nothing when one may.
    struct Refusal {
        QString line;  // for the log
        // The server keeps ending right after its start: the operator is told what it may lack.
        bool quick_exits = false;
    };
    std::optional<Refusal> refusal(qint64 now_ms);
    // A restart begins; its number among those of the window.
    int note_restart(qint64 now_ms);

private:
    std::deque<qint64> restarts_ms_;
    // The last ends, one after the other, came soon after the start.
    int quick_exits_ = 0;
};
