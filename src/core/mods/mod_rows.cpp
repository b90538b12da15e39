/*
 * Joins three sources into one display row per list entry, in list order: the list itself, the
 * folders found on disk and the facts known about each mod. Either of the latter two may lack a
 * mod, so names, versions and status each fall back separately.
 */
#include "core/mods/mod_rows.h"

#include "core/app/printable_text.h"

namespace {

QString shown_name(const QString& name) {
    const QString line = printable_text(name);
    // One character is given up for the ellipsis, so a shortened name is exactly
    // MOD_NAME_SHOWN_MAX long.
    return line.size() <= MOD_NAME_SHOWN_MAX ? line : line.left(MOD_NAME_SHOWN_MAX - 1) + u'…';
}

QString status_of(const ModEntry& entry, const InstalledMod* installed, const KnownMod* known) {
    // The order sets the priority: a disabled mod shows as disabled even when it is not downloaded
    // or has an update.
    if (!entry.enabled) return MOD_DISABLED;
    if (!installed) return MOD_NOT_DOWNLOADED;
    if (!known || !known->latest_file_id) return MOD_NOT_CHECKED;
    return *known->latest_file_id > installed->file_id ? MOD_UPDATE_FOUND : MOD_UP_TO_DATE;
}

}  // namespace

std::vector<ModRow> mod_rows(const ModList& list, const InstalledMods& installed, const KnownMods& known) {
    std::vector<ModRow> rows;
    rows.reserve(list.size());
    for (const ModEntry& entry : list) {
        const InstalledMod* on_disk = installed_mod(installed, entry.id);
        // The facts are looked up by the id without leading zeros, while the row shows it as the
        // list has it.
        const auto found = known.constFind(canonical_mod_id(entry.id));
        const KnownMod* facts = found == known.constEnd() ? nullptr : &*found;

        ModRow row;
        // Taken before the row is appended, so numbering starts at 1.
        row.order = static_cast<int>(rows.size()) + 1;
        row.id = entry.id;
        if (facts && !facts->name.trimmed().isEmpty())
            row.name = shown_name(facts->name);
        else if (on_disk && !on_disk->internal_name.isEmpty())
            row.name = shown_name(on_disk->internal_name);
        else
            row.name = MOD_NAME_UNKNOWN;
        if (on_disk) row.installed_version = QString::number(on_disk->file_id);
        if (facts && facts->latest_file_id) row.latest_version = QString::number(*facts->latest_file_id);
        row.status = status_of(entry, on_disk, facts);
        row.enabled = entry.enabled;
        row.passive = entry.passive;
        rows.push_back(std::move(row));
    }
    return rows;
}
