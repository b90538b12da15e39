#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/ini/ini_rewrite.h"
#include "core/ini/ini_value.h"
#include "core/ini/option_catalogue.h"

struct AppContext;
class Log;
struct PathTable;

// Reading and saving the two working copies, utils/Game.ini and
// utils/GameUserSettings.ini, and writing the saved values into their server
// copies (<server>/ShooterGame/Saved/Config/WindowsServer/<file>).

// The two files, each with its catalogue, working copy and server copy.
enum class IniFileKind { GameIni, GameUserSettings };
QString ini_file_name(IniFileKind file);  // "Game.ini", "GameUserSettings.ini"
const OptionCatalogue& ini_catalogue(IniFileKind file);
QString ini_working_copy_path(IniFileKind file, const PathTable& paths);
QString ini_server_copy_path(IniFileKind file, const PathTable& paths);

// The values of the catalogue's keys found in the working copy. A working copy
// that is missing, unreadable or not UTF-8 gives an empty map; nothing is logged.
IniValueMap parse_game_ini(const PathTable& paths);
IniValueMap parse_game_user_settings(const PathTable& paths);
IniValueMap read_ini_values(const QString& path, const OptionCatalogue& catalogue);

// The same, telling a missing file and an unreadable one apart.
struct IniFileValues {
    bool exists = false;
    IniValueMap values;            // as read_ini_values reads them
    std::optional<QString> error;  // why a file that exists could not be read
};
IniFileValues read_ini_file_values(const QString& path, const OptionCatalogue& catalogue);

// The catalogue's keys, in catalogue order and each once, that the two sets of
// values set differently (same_setting); a key a set lacks counts with its
// catalogue default, the later one of a key that stands twice.
QStringList keys_set_differently(const IniValueMap& a, const IniValueMap& b,
                                 const OptionCatalogue& catalogue);

// The keys that the server copy of `file` sets differently from the working
// copy, whose values are `working_values` (keys_set_differently). Empty when
// there is no server copy or it cannot be read; nothing is logged.
QStringList server_copy_differences(IniFileKind file, const IniValueMap& working_values,
                                    const PathTable& paths);

// What a save adds to a file that has no line of a key: the catalogue's keys,
// in catalogue order and each once, with their INI sections, whose value in
// `values` is not the same setting as their catalogue default (the later one
// of a key that stands twice). A value that is blank is no setting, as the
// reader knows it, and is never added either.
std::vector<IniKeyToAdd> keys_to_add(const IniValueMap& values, const OptionCatalogue& catalogue);

// The result of a save when the working copy could not be replaced because
// another program holds it (Windows sharing or lock violation).
inline constexpr int SAVE_FILE_IN_USE = -1;

// Rewrites the working copy's lines of the keys in `values`, every line break
// becoming CR LF, and adds the keys of keys_to_add that it has no line of.
// Then writes the same into the server copy, creating the server configuration
// folder as needed: an existing server copy is edited as
// write_values_to_server_copy does, a missing one becomes a copy of the
// working copy. Logs each stage. Returns the count of rewritten lines of the
// working copy, 0 on a failure, SAVE_FILE_IN_USE as above. A failure with the
// server copy is logged and still returns the count. Both files are replaced
// atomically: a failed write leaves the old content whole.
int save_all_game_ini(const IniValueMap& values, const AppContext& context);
int save_all_game_user_settings(const IniValueMap& values, const AppContext& context);

// The same saves, telling also why the copy to the server copy failed (the
// system's description), which the count alone cannot. They touch nothing but
// the files and `log`, so they may run off the UI thread with a log of their own.
struct IniSaveResult {
    int count = 0;  // as save_all_game_ini returns it
    std::optional<QString> server_copy_error;
    int added = 0;  // the keys added; a save counts those of the working copy
};
IniSaveResult write_game_ini(const IniValueMap& values, const PathTable& paths, const Log& log);
IniSaveResult write_game_user_settings(const IniValueMap& values, const PathTable& paths, const Log& log);

// Writes `values` (a tab's save values, as the writers above take them) into
// the server copy of `file` again, for instance once the server has exited
// and may have rewritten it: its lines of the keys in `values` get the written
// form of their value, keeping their line breaks, and the keys of keys_to_add
// that it has no line of are added in their sections, with its own line break
// (rewrite_ini with KeptLineBreaks::AsTheyAre); every other byte stays. A
// missing server copy is created, with its folder, from the working copy as
// a save rewrites it. The file is replaced atomically.
//
// Logs "已同步到服务器配置目录" or "同步到服务器目录失败：<reason>" to `log`.
// Returns the server copy's counts of replaced and added lines in `count` and
// `added`, or, when a copy that is not UTF-8 or cannot be read or written is
// left untouched, the reason in `server_copy_error` and zero counts. Touches
// nothing but the files and `log`: it may run off the UI thread.
IniSaveResult write_values_to_server_copy(IniFileKind file, const IniValueMap& values, const PathTable& paths,
                                          const Log& log);

// Writes each working copy whose server copy does not exist yet into the
// server's configuration folder, byte for byte, and logs it: a new or copied
// server's first start then takes the settings its tabs show instead of the
// game's defaults. The reason (the tail of "无法启动服务器：") when one could
// not be written.
std::optional<QString> write_missing_server_copies(const PathTable& paths, const Log& log);
