#pragma once

#include <QString>
#include <optional>

#include "core/ini/ini_value.h"
#include "core/ini/option_catalogue.h"

struct AppContext;
class Log;
struct PathTable;

// Reading and saving the two working copies, utils/Game.ini and
// utils/GameUserSettings.ini, and copying a saved one over its server copy.

// The values of the catalogue's keys found in the working copy. A working copy
// that is missing, unreadable or not UTF-8 gives an empty map; nothing is logged.
IniValueMap parse_game_ini(const PathTable& paths);
IniValueMap parse_game_user_settings(const PathTable& paths);
IniValueMap read_ini_values(const QString& path, const OptionCatalogue& catalogue);

// The result of a save when the working copy could not be replaced because
// another program holds it (Windows sharing or lock violation).
inline constexpr int SAVE_FILE_IN_USE = -1;

// Rewrites the working copy's lines of the keys in `values` (never adds one),
// then copies the whole working copy over the server copy, creating the server
// configuration folder as needed; logs each stage. Returns the count of
// rewritten lines, 0 on a failure, SAVE_FILE_IN_USE as above. A failed copy
// to the server copy is logged and still returns the count. Both files are
// replaced atomically: a failed write leaves the old content whole.
int save_all_game_ini(const IniValueMap& values, const AppContext& context);
int save_all_game_user_settings(const IniValueMap& values, const AppContext& context);

// The same saves, telling also why the copy to the server copy failed (the
// system's description), which the count alone cannot. They touch nothing but
// the files and `log`, so they may run off the UI thread with a log of their own.
struct IniSaveResult {
    int count = 0;  // as save_all_game_ini returns it
    std::optional<QString> server_copy_error;
};
IniSaveResult write_game_ini(const IniValueMap& values, const PathTable& paths, const Log& log);
IniSaveResult write_game_user_settings(const IniValueMap& values, const PathTable& paths, const Log& log);
