#include "core/maintenance/maintenance_settings.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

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
