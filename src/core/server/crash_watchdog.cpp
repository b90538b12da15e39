/*
 * Limits automatic restarts by two independent counts: quick ends in a row, kept by note_end, and
 * restart times in a sliding window, filled by note_restart and pruned by refusal.
 */
#include "core/server/crash_watchdog.h"

bool CrashWatchdog::note_end(int exit_code, qint64 ran_ms, bool requested) {
    const bool quick = exit_code == DLL_NOT_FOUND_EXIT_CODE || (ran_ms >= 0 && ran_ms <= QUICK_EXIT.count());
    // A requested end clears the count even when it was quick, though the result still says quick.
    quick_exits_ = !requested && quick ? quick_exits_ + 1 : 0;
    return quick;
}

std::optional<CrashWatchdog::Refusal> CrashWatchdog::refusal(qint64 now_ms) {
    // The same cause would end every restart as quickly.
    if (quick_exits_ >= QUICK_EXITS_IN_A_ROW) {
        quick_exits_ = 0;
        return Refusal{
            QStringLiteral("服务器连续 %1 次启动后立即退出，已停止自动重启").arg(QUICK_EXITS_IN_A_ROW), true};
    }
    while (!restarts_ms_.empty() && now_ms - restarts_ms_.front() >= WINDOW.count()) restarts_ms_.pop_front();
    if (restarts_ms_.size() >= RESTARTS_IN_WINDOW)
        return Refusal{QStringLiteral("服务器在 15 分钟内崩溃 3 次，已停止自动重启")};
    return std::nullopt;
}

int CrashWatchdog::note_restart(qint64 now_ms) {
    restarts_ms_.push_back(now_ms);
    return static_cast<int>(restarts_ms_.size());
}
