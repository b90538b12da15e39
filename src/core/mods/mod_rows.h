#pragma once

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "core/mods/installed_mods.h"
#include "core/mods/mod_list.h"

// What CurseForge told of a mod, as its cache in the server's folder keeps
// it; filled by the API's answers, which need a key. Without them a row
// shows what the installed folder tells.
struct KnownMod {
    QString name;  // as CurseForge gave it; empty when unknown
    std::optional<qint64> latest_file_id;
};
// By the mod's id as CurseForge writes it (no leading zeros).
using KnownMods = QHash<QString, KnownMod>;

inline const QString MOD_NOT_DOWNLOADED = QStringLiteral("未下载");
inline const QString MOD_NOT_CHECKED = QStringLiteral("未检查");
inline const QString MOD_UP_TO_DATE = QStringLiteral("已是最新");
inline const QString MOD_UPDATE_FOUND = QStringLiteral("有更新");
inline const QString MOD_DISABLED = QStringLiteral("已禁用");
inline const QString MOD_NAME_UNKNOWN = QStringLiteral("未知（需要 CurseForge API 密钥）");

// A row of the mod list's table, its texts as shown.
struct ModRow {
    int order = 0;  // from 1
    QString id;
    QString name;
    QString installed_version;  // the file id; empty when not installed
    QString latest_version;     // empty when not known
    QString status;
    bool enabled = true;
    bool passive = false;
    friend bool operator==(const ModRow&, const ModRow&) = default;
};

// One row per mod of `list`, in its order. The name is CurseForge's, else
// the installed mod's own folder's, else MOD_NAME_UNKNOWN; names are outside
// text and shown as one plain line, cut when long. The status: MOD_DISABLED
// for a disabled mod, else MOD_NOT_DOWNLOADED when not installed (the
// server downloads it at its next start), MOD_NOT_CHECKED when no latest
// file is known, MOD_UPDATE_FOUND when the latest is newer than the
// installed one, else MOD_UP_TO_DATE.
std::vector<ModRow> mod_rows(const ModList& list, const InstalledMods& installed, const KnownMods& known);

// The longest name a row shows.
inline constexpr qsizetype MOD_NAME_SHOWN_MAX = 200;
