#pragma once

#include <QString>
#include <map>

// What the server has downloaded of its mods. It keeps each below its mods
// folder as `<modId>_<fileId>/<InternalName>/`, and may leave an older
// file's folder beside a newer one.
struct InstalledMod {
    qint64 file_id = 0;     // the highest of the mod's folders
    QString internal_name;  // the mod's own folder in it; empty when there is none
};
// By the mod's id as a number, so that "022333" on a list finds "22333_…".
using InstalledMods = std::map<qint64, InstalledMod>;

// The server's mods folder below its install folder.
QString installed_mods_folder(const QString& server_dir);

// Reads the mods folder: blocking file work, for run_in_background. A
// missing folder holds nothing; a name that is not `<digits>_<digits>` (ten
// digits at most each), a file where a folder belongs, an unreadable folder
// are passed over.
InstalledMods scan_installed_mods(const QString& mods_folder);

// The entry of a list's id; nothing when the mod is not installed.
const InstalledMod* installed_mod(const InstalledMods& installed, const QString& mod_id);
