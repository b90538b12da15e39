/*
 * Composes the table of paths from two folders, the application's and the server's, and asks the
 * platform layer for the system's programs. The paths below the two folders are joined as text,
 * without checking that anything exists there. Later entries build on earlier ones, so the order
 * of the assignments matters.
 */
#include "core/app/path_table.h"

#include <QDir>

#include "platform/executable_dir.h"
#include "platform/system_program.h"
#include "platform/text_editor.h"

// With one folder in both roles, the server's entries and the shared ones lie side by side.
PathTable make_path_table(const QString& app_dir) { return make_server_path_table(app_dir, app_dir); }

PathTable make_server_path_table(const QString& app_dir, const QString& server_root) {
    const QDir app(app_dir);
    const QDir own(server_root);
    const auto under = [](const QString& folder, const QString& rest) {
        return QDir(folder).filePath(rest);
    };
    PathTable t;
    // Only these two entries are made absolute here. filePath() keeps a relative folder relative,
    // so the entries joined from `app` and `own` rely on absolute arguments.
    t.app_dir = app.absolutePath();
    t.server_root = own.absolutePath();
    t.utils_dir = own.filePath(QStringLiteral("utils"));
    // Needs `utils_dir` set already: joined to an empty folder, the name would be relative to the
    // working directory.
    t.config_file = under(t.utils_dir, QStringLiteral("config.json"));
    t.game_ini_path = under(t.utils_dir, QStringLiteral("Game.ini"));
    t.game_user_settings_path = under(t.utils_dir, QStringLiteral("GameUserSettings.ini"));
    // The tool's icon and certificates are the application folder's.
    t.ico_path = app.filePath(QStringLiteral("utils/app.ico"));
    t.cert_dir = app.filePath(QStringLiteral("utils/certs"));
    t.steamcmd_path = app.filePath(QStringLiteral("steamcmd"));
    t.steamcmd_exe = under(t.steamcmd_path, QStringLiteral("steamcmd.exe"));
    // Hangs on `own`, while steamcmd itself hangs on `app`. With app_dir D:/q and server_root
    // D:/q/b, steamcmd_exe is D:/q/steamcmd/steamcmd.exe, but the install lies below
    // D:/q/b/steamcmd/steamapps/common.
    t.server_dir = own.filePath(QStringLiteral("steamcmd/steamapps/common/ARK Survival Ascended Dedicated Server"));
    t.server_exe = under(t.server_dir, QStringLiteral("ShooterGame/Binaries/Win64/ArkAscendedServer.exe"));
    t.server_working_dir = under(t.server_dir, QStringLiteral("ShooterGame"));
    t.server_config_dir = under(t.server_dir, QStringLiteral("ShooterGame/Saved/Config/WindowsServer"));
    t.server_log_file = under(t.server_dir, QStringLiteral("ShooterGame/Saved/Logs/ShooterGame.log"));
    t.saved_arks_dir = under(t.server_dir, QStringLiteral("ShooterGame/Saved/SavedArks"));
    t.admin_list_file = under(t.server_dir, QStringLiteral("ShooterGame/Saved/AllowedCheaterAccountIDs.txt"));
    t.whitelist_file = under(t.server_dir, QStringLiteral("ShooterGame/Binaries/Win64/PlayersExclusiveJoinList.txt"));
    t.backups_dir = under(t.server_root, QStringLiteral("backups"));
    // This manifest is looked for in a steamapps folder inside the install, not in the one above
    // it, so each server root has its own.
    t.server_manifest_file = under(t.server_dir, QStringLiteral("steamapps/appmanifest_2430930.acf"));
    // Comes from the shared steamcmd folder, so removing the cache affects every server of the
    // application folder.
    t.steamcmd_appinfo_cache = under(t.steamcmd_path, QStringLiteral("appcache/appinfo.vdf"));
    // The server's counterparts of the working copies in `utils_dir`; the file names match, only
    // the folders differ.
    t.game_ini_server_path = under(t.server_config_dir, QStringLiteral("Game.ini"));
    t.game_user_settings_server_path = under(t.server_config_dir, QStringLiteral("GameUserSettings.ini"));
    // Brings the platform's answers to the table's '/' form; a bare program name passes through
    // unchanged.
    const auto kept = [](const std::string& program) {
        return QDir::fromNativeSeparators(QString::fromStdString(program));
    };
    t.certutil_program = kept(platform::system_program("certutil"));
    t.netsh_program = kept(platform::system_program("netsh"));
    t.schtasks_program = kept(platform::system_program("schtasks"));
    t.text_editor_program = kept(platform::default_text_editor());
    t.system_dir = kept(platform::system_folder());
    t.tool_program = kept(platform::executable_path());
    return t;
}
