#pragma once

#include <QString>
#include <QTime>
#include <QTimeZone>

#include <vector>

// The settings' texts are read with the configuration's own parsers.
#include "core/config/config_values.h"

// When and how the maintenance acts on its settings.

// What the players read `minutes` before a restart: `text` with "{minutes}"
// replaced, on one line.
QString reminder_message(const QString& text, int minutes);

// The moments (ms since 1970 UTC) in (from_ms, to_ms] at which one of the
// daily `times` falls, in `zone`, in order. A time the zone skips that day
// (the hour a clock is put forward) falls at the moment after the gap.
std::vector<qint64> daily_times_between(const std::vector<QTime>& times, qint64 from_ms, qint64 to_ms,
                                        const QTimeZone& zone);
