#pragma once

#include <QString>
#include <QStringList>
#include <QTime>
#include <QUrl>
#include <chrono>
#include <optional>
#include <vector>

// What the texts of config.json's checked members mean. Every reader takes
// the text as the operator typed it; a text that does not parse gives an
// error naming it, for the box that refuses the save.

template <typename T>
struct Parsed {
    T value{};
    QString error;  // Chinese, names the wrong part; empty when parsed
    bool ok() const { return error.isEmpty(); }
};

// The members that a start puts on the server's command line: a text that
// does not parse gives nothing, and the start names the field.

inline constexpr int PORT_MAX = 65535;
inline constexpr int PLAYER_LIMIT_MAX = 1000;

// A port 1..65535 in plain ASCII digits (leading zeros allowed).
std::optional<quint16> parse_port(const QString& text);

// The player limit, 1..1000 in plain ASCII digits.
std::optional<int> parse_player_limit(const QString& text);

// Mod IDs, each plain ASCII digits, separated by ASCII commas with nothing
// around them; empty means none.
std::optional<QStringList> parse_mod_ids(const QString& text);

// How long a stop waits, in whole seconds 1..86400 as QString::toInt reads
// them (white space around them allowed).
std::optional<std::chrono::seconds> parse_stop_wait(const QString& text);

// Daily times "HH:MM" (a one-digit hour too), separated by commas (ASCII or
// full width), white space around them allowed; empty means none. Sorted,
// each once.
Parsed<std::vector<QTime>> parse_restart_times(const QString& text);

// Whole minutes before a restart at which the players are told, 1..1440,
// separated by commas; empty means none. Largest first, each once.
Parsed<std::vector<int>> parse_reminder_minutes(const QString& text);

// How long a start may load before the log says so, in minutes, 1..1440.
Parsed<int> parse_ready_wait(const QString& text);

// Minutes between automatic update checks, 1..10080.
Parsed<int> parse_check_interval(const QString& text);

// How many backups are kept, 0..10000 (0 keeps all).
Parsed<int> parse_backups_to_keep(const QString& text);

// Hours between backups while the server runs, 0..8760 (0: none).
Parsed<int> parse_backup_interval(const QString& text);

// Where steamcmd is downloaded from: an http:// or https:// address with a
// host; anything else is named as "网址无效：{text}".
Parsed<QUrl> parse_download_url(const QString& text);
