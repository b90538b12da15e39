#pragma once

#include <QString>

// Every file and folder of the tool lies below app_dir; only the system's
// programs that it starts lie elsewhere. Paths are kept with '/' separators;
// convert with QDir::toNativeSeparators where an operator or a child program
// sees them.
struct PathTable {
    // The application folder: the tool's own files and the one steamcmd that
    // all its servers share.
    QString app_dir;
    // This server's folder, laid out as the application folder is: its
    // utils/ (configuration, INI working copies), its install below
    // steamcmd/steamapps/common, its backups/. The first server's is the
    // application folder itself.
    QString server_root;
    QString config_file;
    QString game_ini_path;
    QString game_ini_server_path;
    QString game_user_settings_path;
    QString game_user_settings_server_path;

    QString utils_dir;
    QString ico_path;
    QString cert_dir;
    QString steamcmd_path;
    QString steamcmd_exe;
    QString server_dir;
    QString server_exe;
    QString server_working_dir;
    QString server_config_dir;
    // The server's own log, where it reports finished saves.
    QString server_log_file;
    // The worlds: one folder per map.
    QString saved_arks_dir;
    // The server's lists of players by ID, which it reads as it starts: those
    // who may use its cheat commands (its admins), and those who may join
    // when only they may (-exclusivejoin).
    QString admin_list_file;
    QString whitelist_file;
    // The tool's world backups (zip files).
    QString backups_dir;
    // What steamcmd wrote about the installed server, its build id among it.
    QString server_manifest_file;
    // steamcmd's cache of app information, which can hold outdated builds.
    QString steamcmd_appinfo_cache;

    // The system's programs: on Windows their full paths in the system folder,
    // elsewhere names found along PATH (see platform/system_program.h and
    // platform/text_editor.h).
    QString certutil_program;
    QString netsh_program;
    // Windows' Task Scheduler, for the start at the user's logon.
    QString schtasks_program;
    QString text_editor_program;
    // The system folder, where the shared runtime libraries that the server
    // needs lie; empty off Windows, where there is none to look in.
    QString system_dir;
    // The tool's own program, which the start at logon runs.
    QString tool_program;
};

// The paths of the server that lies in the application folder itself.
PathTable make_path_table(const QString& app_dir);
// The paths of a server whose own folder is `server_root`, in the
// application folder `app_dir`.
PathTable make_server_path_table(const QString& app_dir, const QString& server_root);
