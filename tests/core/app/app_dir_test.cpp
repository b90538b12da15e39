/*
 * Checks how the application folder is found from the executable's folder and which paths are
 * derived from it. The folder tests build real directories in a temporary place, or use the file
 * system's root, and pass the executable's folder in. The path table tests compare text only:
 * folders such as /srv/ark tool need not exist. System programs are expected in one form on
 * Windows and in another elsewhere.
 */
#include "core/app/app_dir.h"
#include "core/app/path_table.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/system_kind.h"
#include "support/temp_app_dir.h"

namespace {

// One layout of the executable's folder and the answer expected for it: that folder itself, or the
// one two levels up.
struct FolderCase {
    const char* name;
    const char* marker;    // created inside the executable's folder, or nullptr
    bool marker_is_folder;
    bool app_dir_is_exe_dir;
};

// A config.json, directly in the folder or under utils, makes the executable's folder the
// application folder, and the entry's mere existence counts. Any other file, such as
// utils/Game.ini, leaves the rule at two levels up.
TEST(AppDir, FolderRule) {
    const FolderCase cases[] = {
        {"utils/config.json marks the folder", "utils/config.json", false, true},
        {"config.json alone marks the folder", "config.json", false, true},
        {"an entry that is a folder counts too", "utils/config.json", true, true},
        {"no marker: two levels up", nullptr, false, false},
        {"a marker elsewhere does not count", "utils/Game.ini", false, false},
    };
    for (const auto& c : cases) {
        TempAppDir dir;
        // Three levels deep, so that two levels up is still inside the temporary folder; the space
        // and the Chinese name check that such paths come through unchanged.
        const QString exe_dir = dir.path(QStringLiteral("a b/中文/c"));
        QDir().mkpath(exe_dir);
        // mkpath makes a folder with the marker's own name, so utils/config.json exists here but
        // is no file.
        if (c.marker && c.marker_is_folder) QDir().mkpath(QDir(exe_dir).filePath(QString::fromUtf8(c.marker)));
        else if (c.marker) dir.write(QStringLiteral("a b/中文/c/") + QString::fromUtf8(c.marker), "{}");
        // Two levels up from "a b/中文/c" is "a b".
        const QString expected = c.app_dir_is_exe_dir ? exe_dir : dir.path(QStringLiteral("a b"));
        EXPECT_EQ(get_app_dir(exe_dir), expected) << c.name;
    }
}

// Going up must stop at the root: from the root there is no level to climb, and from a folder
// directly below it only one of the two.
TEST(AppDir, RootStaysRoot) {
    const QString root = QDir::rootPath();
    const QString first_level = QDir(root).filePath(QStringLiteral("no-such-quorvane-folder"));
    EXPECT_EQ(get_app_dir(root), root);
    EXPECT_EQ(get_app_dir(first_level), root);
}

// Paths are expected with forward slashes and with the space in the folder's name kept as it is,
// without quotes.
TEST(PathTable, EveryPathLiesBelowTheAppDir) {
    const PathTable t = make_path_table(QStringLiteral("/srv/ark tool"));
    EXPECT_EQ(t.config_file, QStringLiteral("/srv/ark tool/utils/config.json"));
    EXPECT_EQ(t.game_user_settings_path, QStringLiteral("/srv/ark tool/utils/GameUserSettings.ini"));
    EXPECT_EQ(t.steamcmd_exe, QStringLiteral("/srv/ark tool/steamcmd/steamcmd.exe"));
    EXPECT_EQ(t.server_exe, QStringLiteral("/srv/ark tool/steamcmd/steamapps/common/ARK Survival Ascended "
                                           "Dedicated Server/ShooterGame/Binaries/Win64/ArkAscendedServer.exe"));
    EXPECT_EQ(t.server_working_dir, QStringLiteral("/srv/ark tool/steamcmd/steamapps/common/ARK Survival "
                                                   "Ascended Dedicated Server/ShooterGame"));
    // Compared with server_config_dir, whose own ending is checked next, so that the two together
    // settle where the server's Game.ini lies.
    EXPECT_EQ(t.game_ini_server_path, t.server_config_dir + QStringLiteral("/Game.ini"));
    EXPECT_TRUE(t.server_config_dir.endsWith(QStringLiteral("/ShooterGame/Saved/Config/WindowsServer")));
}

// With a server root of its own, a server's settings, backups and game install lie below that
// root, while steamcmd, the icon and the certificates stay below the application folder.
TEST(PathTable, AFurtherServerHasItsOwnFilesAndSharesSteamcmd) {
    const PathTable t = make_server_path_table(QStringLiteral("/srv/ark tool"), QStringLiteral("/srv/ark tool/servers/2"));
    EXPECT_EQ(t.app_dir, QStringLiteral("/srv/ark tool"));
    EXPECT_EQ(t.server_root, QStringLiteral("/srv/ark tool/servers/2"));
    EXPECT_EQ(t.config_file, QStringLiteral("/srv/ark tool/servers/2/utils/config.json"));
    EXPECT_EQ(t.game_ini_path, QStringLiteral("/srv/ark tool/servers/2/utils/Game.ini"));
    EXPECT_EQ(t.backups_dir, QStringLiteral("/srv/ark tool/servers/2/backups"));
    // The install repeats the steamcmd/steamapps layout below the server's root, although the
    // steamcmd program itself is the shared one.
    EXPECT_EQ(t.server_exe, QStringLiteral("/srv/ark tool/servers/2/steamcmd/steamapps/common/ARK Survival Ascended "
                                           "Dedicated Server/ShooterGame/Binaries/Win64/ArkAscendedServer.exe"));
    // The server reads its lists of players from these places in its own install.
    EXPECT_EQ(t.admin_list_file, QStringLiteral("/srv/ark tool/servers/2/steamcmd/steamapps/common/ARK Survival "
                                                "Ascended Dedicated Server/ShooterGame/Saved/AllowedCheaterAccountIDs.txt"));
    EXPECT_EQ(t.whitelist_file, QStringLiteral("/srv/ark tool/servers/2/steamcmd/steamapps/common/ARK Survival "
                                               "Ascended Dedicated Server/ShooterGame/Binaries/Win64/"
                                               "PlayersExclusiveJoinList.txt"));
    // From here on the paths start at the application folder again, without servers/2.
    EXPECT_EQ(t.steamcmd_exe, QStringLiteral("/srv/ark tool/steamcmd/steamcmd.exe"));
    EXPECT_EQ(t.steamcmd_appinfo_cache, QStringLiteral("/srv/ark tool/steamcmd/appcache/appinfo.vdf"));
    EXPECT_EQ(t.ico_path, QStringLiteral("/srv/ark tool/utils/app.ico"));
    EXPECT_EQ(t.cert_dir, QStringLiteral("/srv/ark tool/utils/certs"));
    // The first server is the application folder.
    EXPECT_EQ(make_path_table(QStringLiteral("/srv/ark tool")).server_root, QStringLiteral("/srv/ark tool"));
}

// On Windows the programs are given by full path, so that PATH plays no part in which one runs;
// elsewhere the bare name is left for PATH to resolve.
TEST(PathTable, SystemProgramsAreFullPathsOnWindowsAndNamesForPathElsewhere) {
    const PathTable t = make_path_table(QStringLiteral("/srv/ark tool"));
    if (on_windows()) {
        for (const auto& [program, name] : {std::pair{t.certutil_program, "/system32/certutil.exe"},
                                            std::pair{t.netsh_program, "/system32/netsh.exe"},
                                            std::pair{t.schtasks_program, "/system32/schtasks.exe"},
                                            std::pair{t.text_editor_program, "/system32/notepad.exe"},
                                            std::pair{t.system_dir, "/system32"}}) {
            EXPECT_TRUE(QDir::isAbsolutePath(program)) << program.toStdString();
            // Only the ending is compared, since the Windows folder differs between machines, and
            // without regard to case, since its system folder may be written System32.
            EXPECT_TRUE(program.endsWith(QLatin1String(name), Qt::CaseInsensitive)) << program.toStdString();
        }
    } else {
        EXPECT_EQ(t.certutil_program, QStringLiteral("certutil"));
        EXPECT_EQ(t.netsh_program, QStringLiteral("netsh"));
        EXPECT_EQ(t.schtasks_program, QStringLiteral("schtasks"));
        EXPECT_EQ(t.text_editor_program, QStringLiteral("xdg-open"));
        // There is no such system folder outside Windows, so the entry is empty.
        EXPECT_EQ(t.system_dir, QString());
    }
}

}  // namespace
