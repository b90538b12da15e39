/*
 * Works out which mods are on disk from folder names alone, splitting each name at its first
 * underscore into a mod id and a file id. The result is keyed by number, and a lookup parses its
 * textual id with the same digit check, so both sides agree on what counts as an id.
 */
#include "core/mods/installed_mods.h"

#include <QDir>
#include <algorithm>
#include <optional>

#include "core/mods/mod_list.h"

namespace {

// A number of up to ten ASCII digits, as CurseForge's ids are.
std::optional<qint64> id_number(QStringView text) {
    if (text.isEmpty() || text.size() > MOD_ID_DIGITS_MAX) return std::nullopt;
    // toLongLong would also take a sign or surrounding spaces. Ten digits at most cannot overflow
    // a qint64.
    if (!std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return text.toLongLong();
}

// The mod's own folder: the first by name when there are several.
QString internal_name(const QString& folder) {
    const QStringList inner =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    return inner.isEmpty() ? QString() : inner.first();
}

}  // namespace

QString installed_mods_folder(const QString& server_dir) {
    return QDir(server_dir).filePath(QStringLiteral("ShooterGame/Binaries/Win64/ShooterGame/Mods/83374"));
}

InstalledMods scan_installed_mods(const QString& mods_folder) {
    InstalledMods installed;
    const QDir folder(mods_folder);
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const qsizetype underscore = name.indexOf(u'_');
        if (underscore < 0) continue;
        const auto mod_id = id_number(QStringView(name).left(underscore));
        // A second underscore stays in this half and fails the digit check, so "12_34_5" is passed
        // over.
        const auto file_id = id_number(QStringView(name).mid(underscore + 1));
        if (!mod_id || !file_id) continue;
        const auto known = installed.find(*mod_id);
        // Makes the outcome independent of listing order: of 22333_90 and 22333_100, the entry
        // ends at 100 whichever comes first.
        if (known != installed.end() && known->second.file_id >= *file_id) continue;
        installed[*mod_id] = {*file_id, internal_name(folder.filePath(name))};
    }
    return installed;
}

// The pointer leads into the caller's map and lasts only as long as that entry does.
const InstalledMod* installed_mod(const InstalledMods& installed, const QString& mod_id) {
    const auto number = id_number(mod_id);
    if (!number) return nullptr;
    const auto found = installed.find(*number);
    return found == installed.end() ? nullptr : &found->second;
}
