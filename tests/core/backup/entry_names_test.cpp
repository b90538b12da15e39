/*
 * Pins down which zip entry names may be written to disk and how a name is shown in a message.
 * entry_place combines two questions, whether the name is safe on Windows and which of a backup's
 * two folders it lies in; is_safe_entry_name asks only the first. shown_entry_name works on raw
 * bytes, so that even a refused name can be printed.
 */
#include "core/backup/entry_names.h"

#include <gtest/gtest.h>

#include "support/qt_print.h"

namespace {

TEST(EntryNames, PlaceOfEachName) {
    // The accepted rows mark the edges of the rules: dots and spaces inside a name are fine, only
    // trailing ones are not, and CONSOLE is no device though it begins with CON. Device names
    // count in any case, with an extension ("nul.ark") and as a folder ("com1/"). The top folder
    // is matched with its case and needs its slash.
    const std::pair<const char*, EntryPlace> cases[] = {
        {"SavedArks/", EntryPlace::SavedArks},
        {"SavedArks/TheIsland_WP/TheIsland_WP.ark", EntryPlace::SavedArks},
        {"SavedArks/部落 数据/", EntryPlace::SavedArks},
        {"SavedArks/v1.2 save.ark", EntryPlace::SavedArks},
        {"SavedArks/CONSOLE.ark", EntryPlace::SavedArks},
        {"Config/Game.ini", EntryPlace::Config},
        // outside the two folders
        {"SavedArks", EntryPlace::Unsafe},
        {"Game.ini", EntryPlace::Unsafe},
        {"Saved/SavedArks/a.ark", EntryPlace::Unsafe},
        {"savedarks/a.ark", EntryPlace::Unsafe},
        // parts that lead elsewhere
        {"SavedArks/../a.ark", EntryPlace::Unsafe},
        {"SavedArks/a/../../b.ark", EntryPlace::Unsafe},
        {"SavedArks/./a.ark", EntryPlace::Unsafe},
        {"SavedArks//a.ark", EntryPlace::Unsafe},
        {"/SavedArks/a.ark", EntryPlace::Unsafe},
        {"\\SavedArks\\a.ark", EntryPlace::Unsafe},
        {"SavedArks\\a.ark", EntryPlace::Unsafe},
        {"C:/SavedArks/a.ark", EntryPlace::Unsafe},
        {"SavedArks/C:a.ark", EntryPlace::Unsafe},
        {"SavedArks/a.ark:stream", EntryPlace::Unsafe},
        // names Windows changes or keeps for devices
        {"SavedArks/a.ark.", EntryPlace::Unsafe},
        {"SavedArks/a.ark ", EntryPlace::Unsafe},
        {"SavedArks/CON", EntryPlace::Unsafe},
        {"SavedArks/nul.ark", EntryPlace::Unsafe},
        {"SavedArks/com1/a.ark", EntryPlace::Unsafe},
        {"SavedArks/a?.ark", EntryPlace::Unsafe},
        {"SavedArks/a\x01.ark", EntryPlace::Unsafe},
        {"", EntryPlace::Unsafe},
    };
    for (const auto& [name, place] : cases) EXPECT_EQ(entry_place(QString::fromUtf8(name)), place) << name;
}

// The same rules below any folder: only the first part is free.
TEST(EntryNames, SafeNamesBelowAnyFolder) {
    // A trailing slash marks a folder and is no empty part, so "package/" passes while "" does
    // not.
    const std::pair<const char*, bool> cases[] = {
        {"steamcmd.exe", true},
        {"package/", true},
        {"package/steam_cmd_win32.manifest", true},
        {"../evil.exe", false},
        {"steamcmd/../../x", false},
        {"/steamcmd.exe", false},
        {"C:/steamcmd.exe", false},
        {"a\\b.exe", false},
        {"NUL", false},
        {"steamcmd.exe.", false},
        {"", false},
    };
    for (const auto& [name, safe] : cases) EXPECT_EQ(is_safe_entry_name(QString::fromUtf8(name)), safe) << name;
}

TEST(EntryNames, ShownWithControlCharactersWritten) {
    // The length 18 is given because the literal holds a NUL, where a plain C string would stop.
    // NUL is written as \0 and the byte 0x1f as \x1f.
    EXPECT_EQ(shown_entry_name(QByteArray("SavedArks/a\0b\x1f.ark", 18)),
              QStringLiteral("SavedArks/a\\0b\\x1f.ark"));
    // Only control characters are rewritten; Chinese text stays readable.
    EXPECT_EQ(shown_entry_name("SavedArks/存档.ark"), QString::fromUtf8("SavedArks/存档.ark"));
}

}  // namespace
