/*
 * Sorts a zip entry by the first part of its path, compared exactly and with case, once the name
 * has passed the safety check.
 */
#include "core/backup/entry_place.h"

#include <QStringList>

#include "core/zip/entry_names.h"

EntryPlace entry_place(const QString& name) {
    if (!is_safe_entry_name(name)) return EntryPlace::Unsafe;
    const QStringList parts = name.split(u'/');
    // A bare "Config" splits into one part and is refused: a slash must follow the folder's name.
    if (parts.size() < 2) return EntryPlace::Unsafe;
    if (parts.first() == QStringLiteral("SavedArks")) return EntryPlace::SavedArks;
    if (parts.first() == QStringLiteral("Config")) return EntryPlace::Config;
    return EntryPlace::Unsafe;
}
