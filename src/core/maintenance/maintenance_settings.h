#pragma once

#include <QString>
#include <QTime>
#include <QTimeZone>

#include <optional>
#include <vector>

#include "core/config/config_values.h"
#include "core/config/tool_config.h"

// The maintenance settings as config.json holds them, read with the
// configuration's parsers, and what they mean.

// What the players read `minutes` before a restart: `text` with "{minutes}"
// replaced, on one line.
QString reminder_message(const QString& text, int minutes);

// Why `config`'s maintenance settings cannot be saved; nothing when they can.
std::optional<QString> maintenance_settings_problem(const ToolConfig& config);

// The moments (ms since 1970 UTC) in (from_ms, to_ms] at which one of the
// daily `times` falls, in `zone`, in order. A time the zone skips that day
// (the hour a clock is put forward) falls at the moment after the gap.
std::vector<qint64> daily_times_between(const std::vector<QTime>& times, qint64 from_ms, qint64 to_ms,
                                        const QTimeZone& zone);
