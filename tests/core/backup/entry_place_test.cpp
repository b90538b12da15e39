#include "core/backup/entry_place.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

// What any zip's name must be is the shared reader's (tests/core/zip); a
// backup's entries must also lie in one of its two folders.
TEST(EntryPlace, PlaceOfEachName) {
    const std::pair<const char*, EntryPlace> cases[] = {
        {"SavedArks/", EntryPlace::SavedArks},
        {"SavedArks/TheIsland_WP/TheIsland_WP.ark", EntryPlace::SavedArks},
        {"Config/Game.ini", EntryPlace::Config},
        // outside the two folders
        {"SavedArks", EntryPlace::Unsafe},
        {"Game.ini", EntryPlace::Unsafe},
        {"Saved/SavedArks/a.ark", EntryPlace::Unsafe},
        {"savedarks/a.ark", EntryPlace::Unsafe},
        // inside one of them by its first part, but not safe below it
        {"SavedArks/../a.ark", EntryPlace::Unsafe},
        {"Config/CON", EntryPlace::Unsafe},
        {"", EntryPlace::Unsafe},
    };
    for (const auto& [name, place] : cases) EXPECT_EQ(entry_place(QString::fromUtf8(name)), place) << name;
}

}  // namespace
