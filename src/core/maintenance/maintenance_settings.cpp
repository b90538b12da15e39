/*
 * Turns a reminder template into one chat line and expands daily wall-clock times into absolute
 * moments inside an interval. The interval excludes its start and includes its end, so consecutive
 * intervals that share an endpoint yield a moment on it once, not twice.
 */
#include "core/maintenance/maintenance_settings.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

QString reminder_message(const QString& text, int minutes) {
    QString message = text;
    message.replace(QStringLiteral("{minutes}"), QString::number(minutes));
    // A run of CR and LF becomes a single space, so a Windows line end does not leave two.
    message.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
    return message.trimmed();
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
    // A time listed twice, or one moved by a clock change onto another, would otherwise give the
    // same moment twice.
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    return moments;
}
