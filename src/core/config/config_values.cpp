#include "core/config/config_values.h"

#include <QRegularExpression>

#include <optional>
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
