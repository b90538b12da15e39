/*
 * Turns steamcmd's console lines into a phase with a percentage while it runs, and into one ending
 * with its sentence once it has stopped. Progress lines are parsed one by one and leave no state
 * behind. The evidence about the end gathers in a SteamcmdLines whose flags are only ever raised,
 * so each run needs a fresh one. The ending is then judged from that evidence, with the exit code
 * or without it, and decides the retry and the text shown.
 */
#include "core/update/steamcmd_output.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "core/update/key_values.h"

namespace {

// Bounded digit runs: a line from outside cannot make a number overflow.
const QRegularExpression& progress_pattern() {
    // The lookahead refuses a number that was only matched in part: 16 digits in a row give no
    // match instead of a share cut to 15. The pattern is compiled at the first call and shared
    // afterwards.
    static const QRegularExpression pattern(
        QStringLiteral(R"(Update state \(0x([0-9A-Fa-f]{1,8})\)[^,]{0,64},\s*progress:\s*([0-9]{1,15}(?:\.[0-9]{1,15})?)(?![0-9.]))"));
    return pattern;
}

const QRegularExpression& error_state_pattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(Error! App '([0-9]{1,12})' state is 0x([0-9A-Fa-f]{1,8}))"));
    return pattern;
}

// The failures that steamcmd's "state is 0x…" line names.
std::optional<SteamcmdEnding> error_state_ending(const SteamcmdLines& lines) {
    if (!lines.error_state) return std::nullopt;
    // Whole values are compared, not single bits; for an unlisted state the callers go on to
    // weaker evidence.
    switch (*lines.error_state) {
        case 0x202:
        case 0x212: return SteamcmdEnding::DiskFull;
        case 0x402:
        case 0x602: return SteamcmdEnding::Unfinished;
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<SteamcmdProgress> parse_progress_line(QStringView line) {
    const auto match = progress_pattern().match(line.toString());
    if (!match.hasMatch()) return std::nullopt;
    bool ok = false;
    // Eight hex digits at most, so the value fits 32 bits.
    const unsigned state = match.capturedView(1).toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    const double share = match.capturedView(2).toDouble(&ok);
    if (!ok || !std::isfinite(share)) return std::nullopt;

    SteamcmdProgress progress;
    switch (state) {
        case 0x61: progress.phase = SteamcmdPhase::Downloading; break;
        case 0x5:
        case 0x81: progress.phase = SteamcmdPhase::Verifying; break;
        case 0x11: progress.phase = SteamcmdPhase::Preallocating; break;
        default: progress.phase = SteamcmdPhase::Updating; break;
    }
    // Rounded down, so 99.99 shows as 99 and not as finished. The clamp comes before the cast,
    // because 15 digits would not fit an int.
    progress.percent = static_cast<int>(std::clamp(std::floor(share), 0.0, 100.0));
    return progress;
}

QString progress_text(SteamcmdPhase phase, std::optional<int> percent) {
    QString what;
    switch (phase) {
        case SteamcmdPhase::Downloading: what = QStringLiteral("正在下载服务器文件"); break;
        case SteamcmdPhase::Verifying: what = QStringLiteral("正在校验服务器文件"); break;
        case SteamcmdPhase::Preallocating: what = QStringLiteral("正在分配磁盘空间"); break;
        case SteamcmdPhase::Updating: what = QStringLiteral("正在更新服务器文件"); break;
    }
    if (!percent) return what;
    // Clamped again, since a caller may pass a percentage that did not come from
    // parse_progress_line.
    return QStringLiteral("%1 %2%").arg(what).arg(std::clamp(*percent, 0, 100));
}

void SteamcmdLines::read(QStringView line) {
    if (line.contains(u"Downloading update (") || line.contains(u"Update complete, launching")) self_updated = true;
    if (line.contains(u"Update state (") || line.contains(u"Success! App") || line.contains(u"App '")) app_work = true;
    // The message writes "app '" in lower case, which the case-sensitive search above misses, so
    // app_work is raised here too.
    if (line.contains(u"No subscription")) {
        no_subscription = true;
        app_work = true;
    }
    // A cheap test first, which spares most lines the regular expression.
    if (!line.contains(u"state is")) return;
    const auto match = error_state_pattern().match(line.toString());
    // Another app's error state is ignored; for the server's own app the last such line wins.
    if (match.hasMatch() && match.capturedView(1) == SERVER_APP_ID) {
        bool ok = false;
        const unsigned state = match.capturedView(2).toUInt(&ok, 16);
        if (ok) error_state = state;
    }
}

SteamcmdEnding steamcmd_ending(int exit_code, const SteamcmdLines& lines) {
    // Code 0 is not enough when steamcmd only updated itself: with self_updated set and app_work
    // not, the next test answers SelfUpdated.
    if (exit_code == 0 && !(lines.self_updated && !lines.app_work)) return SteamcmdEnding::Done;
    // Code 5 is left out so that a login that failed after a self-update is still told as
    // LoginFailed.
    if (exit_code == 7 || (exit_code != 5 && lines.self_updated && !lines.app_work))
        return SteamcmdEnding::SelfUpdated;
    // A state line says more than the exit code: code 8 with state 0x202 is DiskFull, not
    // NoSubscription. Code 8 with an unlisted state and no "No subscription" line ends as Other.
    if (const auto ending = error_state_ending(lines)) return *ending;
    if (lines.no_subscription || (exit_code == 8 && !lines.error_state)) return SteamcmdEnding::NoSubscription;
    if (exit_code == 5) return SteamcmdEnding::LoginFailed;
    if (exit_code == 1) return SteamcmdEnding::TimedOut;
    return SteamcmdEnding::Other;
}

SteamcmdEnding steamcmd_ending_from_lines(const SteamcmdLines& lines) {
    // Done here means only that no line named a failure; a self-update is not looked at.
    if (const auto ending = error_state_ending(lines)) return *ending;
    if (lines.no_subscription) return SteamcmdEnding::NoSubscription;
    return SteamcmdEnding::Done;
}

bool worth_retrying(SteamcmdEnding ending) {
    return ending == SteamcmdEnding::Unfinished || ending == SteamcmdEnding::NoSubscription ||
           ending == SteamcmdEnding::TimedOut;
}

std::optional<QString> ending_sentence(SteamcmdEnding ending) {
    switch (ending) {
        case SteamcmdEnding::DiskFull: return QStringLiteral("磁盘空间不足");
        case SteamcmdEnding::Unfinished: return QStringLiteral("更新未完成，请检查网络连接");
        case SteamcmdEnding::NoSubscription: return QStringLiteral("steamcmd 安装失败（No subscription），请重试");
        case SteamcmdEnding::LoginFailed: return QStringLiteral("steamcmd 登录失败");
        // TimedOut lands here as well: worth a retry, but without a sentence of its own.
        default: return std::nullopt;
    }
}
