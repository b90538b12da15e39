/*
 * Turns configuration texts into typed values and refuses what is out of range. The readers that
 * return an optional do not trim the text and refuse with nullopt; those that return Parsed trim
 * it, or each of its items, and refuse with a message that quotes it. List readers stop at the
 * first wrong item and return no part of the list.
 */
#include "core/config/config_values.h"

#include <algorithm>
#include <optional>
#include <set>

namespace {

// These run at start-up (the schedule is shown at once): plain loops over the
// characters, no regular expression to compile before the window opens.

// The items separated by commas, ASCII or full-width, trimmed; empty ones ("04:00,") are passed over.
QStringList items_of(const QString& text) {
    QStringList items;
    qsizetype start = 0;
    // Runs one step past the last character, so that the final item is closed without a comma
    // after it: "04:00,,16:00" gives "04:00" and "16:00".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u',' && text[i] != u'\uFF0C') continue;
        const QString item = text.mid(start, i - start).trimmed();
        if (!item.isEmpty()) items << item;
        start = i + 1;
    }
    return items;
}

bool is_ascii_digit(QChar c) { return c >= u'0' && c <= u'9'; }

// 1 to `most` plain ASCII digits, nothing else.
bool all_digits(QStringView text, qsizetype most) {
    return !text.isEmpty() && text.size() <= most && std::all_of(text.begin(), text.end(), is_ascii_digit);
}

// Plain ASCII digits only: QString::toInt would also take "+5" or " 5".
std::optional<int> whole_number(const QString& text, int lowest, int highest) {
    // Six digits always fit an int, so toInt cannot overflow. Leading zeros count towards the six:
    // "000060" reads as 60, "0000060" is refused.
    if (!all_digits(text, 6)) return std::nullopt;
    const int value = text.toInt();
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

// A whole number 1..`highest` in up to nine ASCII digits, as a start has
// always taken it onto the command line.
std::optional<int> command_line_number(const QString& text, int highest) {
    // Nine digits are at most 999999999, which still fits an int, so the range check below decides
    // on a true value.
    if (!all_digits(text, 9)) return std::nullopt;
    const int value = text.toInt();
    if (value < 1 || value > highest) return std::nullopt;
    return value;
}

}  // namespace

std::optional<quint16> parse_port(const QString& text) {
    const auto port = command_line_number(text, PORT_MAX);
    if (!port) return std::nullopt;
    return static_cast<quint16>(*port);
}

std::optional<int> parse_player_limit(const QString& text) {
    return command_line_number(text, PLAYER_LIMIT_MAX);
}

std::optional<QStringList> parse_mod_ids(const QString& text) {
    if (text.isEmpty()) return QStringList();
    QStringList ids = text.split(u',');
    // The limit is the ID's own length, so only empty or non-digit parts fail: "12,,34" and "12,
    // 34" are both refused. IDs stay text, so a long one cannot overflow.
    for (const QString& id : ids)
        if (!all_digits(id, id.size())) return std::nullopt;
    return ids;
}

std::optional<std::chrono::seconds> parse_stop_wait(const QString& text) {
    bool ok = false;
    // Unlike the digit-only readers, this takes a sign as well: " +90 " gives 90 seconds.
    const int seconds = text.toInt(&ok);
    if (!ok || seconds < 1 || seconds > 86'400) return std::nullopt;
    return std::chrono::seconds(seconds);
}

Parsed<std::vector<QTime>> parse_restart_times(const QString& text) {
    std::set<QTime> times;
    for (const QString& item : items_of(text)) {
        // H:MM or HH:MM.
        const qsizetype colon = item.indexOf(u':');
        // The colon is tested first because first(-1) would break its precondition. "4:00" passes;
        // "4:5" and "4:00:30" fail, as exactly two characters must follow the first colon.
        const bool form = colon >= 0 && all_digits(QStringView(item).first(colon), 2) &&
                          item.size() - colon - 1 == 2 && all_digits(QStringView(item).sliced(colon + 1), 2);
        // A wrong form becomes -1, so the one range check below refuses it along with times such
        // as "24:00".
        const int hour = form ? QStringView(item).first(colon).toInt() : -1;
        const int minute = form ? QStringView(item).sliced(colon + 1).toInt() : -1;
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
            return {{}, QStringLiteral("计划重启时间 \"%1\" 无效，请使用 HH:MM 格式（例如 04:00），多个时间用逗号分隔")
                            .arg(item)};
        times.insert(QTime(hour, minute));
    }
    // The set has sorted the times and merged equal ones: "16:00,4:00,04:00" gives 04:00 and
    // 16:00.
    return {{times.begin(), times.end()}, {}};
}

Parsed<std::vector<int>> parse_reminder_minutes(const QString& text) {
    // The greater<> order puts the earliest reminder first: "1,15,5,15" gives 15, 5, 1.
    std::set<int, std::greater<>> minutes;
    for (const QString& item : items_of(text)) {
        const auto value = whole_number(item, 1, 1440);
        if (!value)
            return {{}, QStringLiteral("重启前提醒(分钟) \"%1\" 无效，请填写 1-1440 之间的整数，多个用逗号分隔")
                            .arg(item)};
        minutes.insert(*value);
    }
    return {{minutes.begin(), minutes.end()}, {}};
}

Parsed<int> parse_check_interval(const QString& text) {
    const auto value = whole_number(text.trimmed(), 1, 10080);
    if (!value) return {0, QStringLiteral("检查间隔(分钟) \"%1\" 无效，请填写 1-10080 之间的整数").arg(text)};
    return {*value, {}};
}

Parsed<int> parse_ready_wait(const QString& text) {
    const auto value = whole_number(text.trimmed(), 1, 1440);
    if (!value) return {0, QStringLiteral("就绪等待(分钟) \"%1\" 无效，请填写 1-1440 之间的整数").arg(text)};
    return {*value, {}};
}

Parsed<int> parse_backups_to_keep(const QString& text) {
    const auto value = whole_number(text.trimmed(), 0, 10'000);
    // The 0 beside the error is a filler, yet 0 is also a valid answer here (keep all), so callers
    // must test ok() before they use the value.
    if (!value) return {0, QStringLiteral("保留备份数 \"%1\" 无效，请填写 0-10000 之间的整数（0 表示全部保留）").arg(text)};
    return {*value, {}};
}

Parsed<int> parse_backup_interval(const QString& text) {
    const auto value = whole_number(text.trimmed(), 0, 8760);
    if (!value)
        return {0, QStringLiteral("自动备份间隔(小时) \"%1\" 无效，请填写 0-8760 之间的整数（0 表示不自动备份）").arg(text)};
    return {*value, {}};
}

Parsed<QUrl> parse_download_url(const QString& text) {
    // StrictMode makes a malformed address invalid, where QUrl's default mode would try to mend
    // it.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
        url.host().isEmpty())
        return {{}, QStringLiteral("网址无效：") + text};
    return {url, {}};
}
