#include "core/maintenance/maintenance_settings.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace {

// The comma-separated items, trimmed; empty ones ("04:00,") are passed over.
QStringList items_of(const QString& text) {
    QStringList items;
    for (const QString& item : text.split(QRegularExpression(QStringLiteral("[,，]"))))
        if (!item.trimmed().isEmpty()) items << item.trimmed();
    return items;
}

// Plain ASCII digits only: QString::toInt would also take "+5" or " 5".
std::optional<int> whole_number(const QString& text, int lowest, int highest) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const int value = text.toInt();
    if (value < lowest || value > highest) return std::nullopt;
    return value;
}

}  // namespace

Parsed<std::vector<QTime>> parse_restart_times(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    std::set<QTime> times;
    for (const QString& item : items_of(text)) {
        const auto match = form.match(item);
        const int hour = match.hasMatch() ? match.captured(1).toInt() : -1;
        const int minute = match.hasMatch() ? match.captured(2).toInt() : -1;
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
            return {{}, QStringLiteral("计划重启时间 \"%1\" 无效，请使用 HH:MM 格式（例如 04:00），多个时间用逗号分隔")
                            .arg(item)};
        times.insert(QTime(hour, minute));
    }
    return {{times.begin(), times.end()}, {}};
}

Parsed<std::vector<int>> parse_reminder_minutes(const QString& text) {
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

Parsed<int> parse_backups_to_keep(const QString& text) {
    const auto value = whole_number(text.trimmed(), 0, 10'000);
    if (!value) return {0, QStringLiteral("保留备份数 \"%1\" 无效，请填写 0-10000 之间的整数（0 表示全部保留）").arg(text)};
    return {*value, {}};
}

Parsed<int> parse_backup_interval(const QString& text) {
    const auto value = whole_number(text.trimmed(), 0, 8760);
    if (!value)
        return {0, QStringLiteral("自动备份间隔(小时) \"%1\" 无效，请填写 0-8760 之间的整数（0 表示不自动备份）").arg(text)};
    return {*value, {}};
}

QString reminder_message(const QString& text, int minutes) {
    QString message = text;
    message.replace(QStringLiteral("{minutes}"), QString::number(minutes));
    message.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
    return message.trimmed();
}

std::optional<QString> maintenance_settings_problem(const ToolConfig& config) {
    const auto value = [&](const char* key) {
        const QString name = QString::fromLatin1(key);
        return config.value(name, DEFAULT_CONFIG.value(name));
    };
    if (auto times = parse_restart_times(value("restart_times")); !times.ok()) return times.error;
    if (auto minutes = parse_reminder_minutes(value("restart_reminder_minutes")); !minutes.ok())
        return minutes.error;
    if (auto interval = parse_check_interval(value("update_check_interval_minutes")); !interval.ok())
        return interval.error;
    if (auto keep = parse_backups_to_keep(value("backup_keep_count")); !keep.ok()) return keep.error;
    if (auto hours = parse_backup_interval(value("backup_interval_hours")); !hours.ok()) return hours.error;
    return std::nullopt;
}

std::vector<qint64> daily_times_between(const std::vector<QTime>& times, qint64 from_ms, qint64 to_ms,
                                        const QTimeZone& zone) {
    std::vector<qint64> moments;
    if (times.empty() || to_ms <= from_ms) return moments;
    // A day either side covers any offset of the zone.
    const QDate first = QDateTime::fromMSecsSinceEpoch(from_ms, zone).date().addDays(-1);
    const QDate last = QDateTime::fromMSecsSinceEpoch(to_ms, zone).date().addDays(1);
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        for (const QTime& time : times) {
            const qint64 at = QDateTime(day, time, zone).toMSecsSinceEpoch();
            if (at > from_ms && at <= to_ms) moments.push_back(at);
        }
    }
    std::sort(moments.begin(), moments.end());
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    return moments;
}
