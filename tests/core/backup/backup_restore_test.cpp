/*
 * Checks that a restore either puts the whole backup in place or leaves the existing saves as they
 * were. The tests take a snapshot of the saves, run restore_backup on a real backup or a hand-made
 * zip, and compare the folder with the snapshot afterwards. They also look beside the saves for
 * leftovers. restore_problem is held to the same verdict as the restore for zips that are refused
 * up front. Damaged zips are made by patching bytes, which works because write_zip stores entries
 * uncompressed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <functional>
#include <optional>

#include "core/backup/backup_archive.h"
#include "core/backup/backup_fixture.h"
#include "support/file_size_limit.h"
#include "support/qt_print.h"
#include "support/system_kind.h"

namespace {

using Entries = std::vector<std::pair<QByteArray, QByteArray>>;

// The bytes are read before the temporary folder goes away on return, so callers can patch or cut
// them in memory and write them where they like.
QByteArray zip_bytes(const Entries& entries) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(u("made.zip"));
    write_zip(path, entries);
    return read_file(path);
}

// The zip with one byte changed inside the stored bytes `inside`.
QByteArray with_flipped_byte(QByteArray zip, const QByteArray& inside) {
    // Finds the first occurrence, so `inside` must be text that no earlier entry or name holds.
    // For LAST_SAVE, 44 bytes long, the byte at offset 22 turns from 'y' to 'Y'; sizes and offsets
    // stay right and only the checksum disagrees.
    const qsizetype at = zip.indexOf(inside);
    EXPECT_GE(at, 0);
    zip[at + inside.size() / 2] = static_cast<char>(zip[at + inside.size() / 2] ^ 0x20);
    return zip;
}

// Belongs to the last entry of two_maps, so the damage is met only after the large first save has
// been read.
const QByteArray LAST_SAVE = "the last save, whose bytes a test may damage";

// Two maps' saves, the first large enough for progress and a cancel on the way.
Entries two_maps() {
    // The large save is 3 MiB, above the 1 MiB file limit used below. ScorchedEarth_WP has no
    // folder entry of its own, so a restore has to make that folder from the file's path.
    return {{"SavedArks/", {}},
            {"SavedArks/TheIsland_WP/", {}},
            {"SavedArks/TheIsland_WP/TheIsland_WP.ark", random_bytes(3 << 20, 7)},
            {"SavedArks/TheIsland_WP/空/", {}},
            {"Config/Game.ini", "[ServerSettings]\n"},
            {"SavedArks/ScorchedEarth_WP/ScorchedEarth_WP.ark", LAST_SAVE}};
}

// What the saves folder should hold after restoring these entries. "SavedArks/" is 10 characters,
// so mid(10) leaves the name below it; Config entries are dropped because a restore does not touch
// the settings.
Tree tree_of_entries(const Entries& entries) {
    Tree tree;
    for (const auto& [name, bytes] : entries)
        if (name.startsWith("SavedArks/") && name != "SavedArks/")
            tree[QString::fromUtf8(name.mid(10))] = bytes;
    // The folder that the entries only imply; tree_of will list it.
    tree[u("ScorchedEarth_WP/")] = {};
    return tree;
}

TEST_F(Backups, RestorePutsTheBackedUpSavesInPlace) {
    make_saves();
    const Tree backed_up = tree_of(saves());
    // Taken before the save is overwritten, for the comparison of times after the restore.
    const QDateTime ark_time = QFileInfo(save_path(u("TheIsland_WP/TheIsland_WP.ark"))).lastModified();
    const BackupResult made = backup();
    ASSERT_TRUE(made.ok()) << made.error.toStdString();
    EXPECT_EQ(restore_problem(made.file_path), std::nullopt);

    // Play goes on: a save changes, one goes, a map comes; the settings change.
    save(u("TheIsland_WP/TheIsland_WP.ark"), "later");
    ASSERT_TRUE(QFile::remove(save_path(u("TheIsland_WP/76561198000000000.arkprofile"))));
    save(u("Aberration_WP/Aberration_WP.ark"), "new map");
    write_file(paths().game_ini_server_path, "changed");

    std::vector<std::pair<qint64, qint64>> reports;
    const RestoreResult restored = restore_backup(
        paths(), made.file_path, [&](qint64 done, qint64 total) { reports.emplace_back(done, total); });
    ASSERT_TRUE(restored.ok()) << restored.error.toStdString();
    EXPECT_EQ(restored.old_saves_left, QString());
    // Equality covers three things: the changed save is back, the removed profile has returned and
    // the map added later is gone.
    EXPECT_EQ(tree_of(saves()), backed_up);
    EXPECT_EQ(beside_saves(), QStringList{u("SavedArks")});
    EXPECT_EQ(read_file(paths().game_ini_server_path), "changed");  // the INI copies stay as they are
    // The zip keeps times to two seconds.
    EXPECT_LE(
        std::abs(QFileInfo(save_path(u("TheIsland_WP/TheIsland_WP.ark"))).lastModified().secsTo(ark_time)),
        2);
    ASSERT_FALSE(reports.empty());
    const qint64 total = reports.front().second;
    // The random save alone has 300 * 1024 bytes and the other saves add to it, so the total must
    // be larger.
    EXPECT_GT(total, 300 * 1024);
    // Progress starts at nothing done and ends with done equal to the total, so a bar driven by it
    // starts empty and ends full.
    EXPECT_EQ(reports.front().first, 0);
    EXPECT_EQ(reports.back(), std::make_pair(total, total));

    // With no saves in place the backup's simply arrive.
    ASSERT_TRUE(QDir(saves()).removeRecursively());
    // The other branch: there are no old saves to move aside.
    ASSERT_TRUE(restore_backup(paths(), made.file_path).ok());
    EXPECT_EQ(tree_of(saves()), backed_up);
    EXPECT_EQ(beside_saves(), QStringList{u("SavedArks")});
}

// Operators keep their saves on another disk behind a link (a junction on
// Windows): the restore swaps the folder the link leads to, and the link and
// the new saves behind it stay.
TEST_F(Backups, RestoreThroughALinkedSavesFolderSwapsTheFolderItLeadsTo) {
    if (on_windows()) GTEST_SKIP() << "symbolic links need a privilege on Windows; Wine makes none";
    QTemporaryDir elsewhere;
    const QString real = QDir(elsewhere.path()).filePath(u("saves on another disk"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(saves()).path()));
    // The link must exist before make_saves, which would otherwise create an ordinary folder at
    // this path. Its parent is made first because linking does not create it.
    ASSERT_TRUE(QFile::link(real, saves()));
    make_saves();
    const Tree backed_up = tree_of(real);
    const BackupResult made = backup();
    ASSERT_TRUE(made.ok()) << made.error.toStdString();
    save(u("TheIsland_WP/TheIsland_WP.ark"), "later");

    const RestoreResult restored = restore_backup(paths(), made.file_path);
    ASSERT_TRUE(restored.ok()) << restored.error.toStdString();
    EXPECT_EQ(restored.old_saves_left, QString());
    // A swap done on the link's own path would replace the link with a real folder, and this
    // target would be empty.
    EXPECT_EQ(QFileInfo(saves()).symLinkTarget(), QFileInfo(real).absoluteFilePath());
    EXPECT_EQ(tree_of(real), backed_up);
    // Leftovers could lie beside the real folder as well as beside the link, so both places are
    // checked.
    EXPECT_EQ(names_in(elsewhere.path()), QStringList{u("saves on another disk")});
    EXPECT_EQ(beside_saves(), QStringList{u("SavedArks")});
}

// Whatever stops a restore on the way, the saves in place stay as they were
// and nothing of the new ones is left beside them.
TEST_F(Backups, RestoreThatFailsPartWayKeepsTheSaves) {
    struct Case {
        const char* name;
        // False where the system cannot produce the failure; the case is then listed as not run
        // rather than passed.
        bool applies;
        QByteArray zip;
        std::function<RestoreResult(const PathTable&, const QString& zip_path)> run;
        std::function<void(const QString& error)> check;
    };
    const auto restore = [](const PathTable& paths, const QString& zip_path) {
        return restore_backup(paths, zip_path);
    };
    const QByteArray good = zip_bytes(two_maps());
    const Case cases[] = {
        {"the last save is damaged", true, with_flipped_byte(good, LAST_SAVE), restore,
         [](const QString& error) {
             EXPECT_EQ(error,
                       u("备份文件已损坏：SavedArks/ScorchedEarth_WP/ScorchedEarth_WP.ark：校验和不符"));
         }},
        {"cancelled on the way", true, good,
         [](const PathTable& paths, const QString& zip_path) {
             std::atomic<bool> cancel{false};
             // The first report has done at 0 and leaves the flag unset; the first one above 0
             // sets it, so the cancel lands after some bytes have been handled.
             return restore_backup(
                 paths, zip_path, [&](qint64 done, qint64) { cancel = done > 0; }, &cancel);
         },
         [](const QString& error) { EXPECT_EQ(error, u("已取消")); }},
        {"the new saves cannot be written", FileSizeLimit::supported(), good,
         [](const PathTable& paths, const QString& zip_path) {
             // Lives only for this call. The zip is itself over 1 MiB and is written by the loop
             // before the limit exists; the 3 MiB save is what runs into it.
             FileSizeLimit limit(1 << 20);
             return restore_backup(paths, zip_path);
         },
         [](const QString& error) {
             EXPECT_TRUE(error.startsWith(u("无法写入 "))) << error.toStdString();
             EXPECT_TRUE(error.endsWith(u("TheIsland_WP.ark：File too large"))) << error.toStdString();
         }},
    };
    make_saves();
    const Tree before = tree_of(saves());
    const QString zip_path = QDir(dir_.path(u("backups"))).filePath(u("20240101-000000_manual.zip"));
    QStringList not_run;
    // The cases share one snapshot, since each must leave the saves untouched. The successful
    // restore comes after them because it replaces the saves.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.applies) {
            not_run << c.name;
            continue;
        }
        write_file(zip_path, c.zip);
        const RestoreResult result = c.run(paths(), zip_path);
        EXPECT_FALSE(result.ok());
        c.check(result.error);
        EXPECT_EQ(tree_of(saves()), before);
        EXPECT_EQ(beside_saves(), QStringList{u("SavedArks")});
    }
    // The same zip whole restores.
    write_file(zip_path, good);
    ASSERT_TRUE(restore_backup(paths(), zip_path).ok());
    EXPECT_EQ(tree_of(saves()), tree_of_entries(two_maps()));
    // Skipping returns from the test, so it comes last, once the other cases have been checked.
    if (!not_run.isEmpty())
        GTEST_SKIP() << "no limit on file sizes on this system, so not run: "
                     << not_run.join(u", ").toStdString();
}

// Zips that are not whole or that would write outside the saves are refused
// before anything is written.
TEST_F(Backups, RefusedZipsChangeNothing) {
    struct Case {
        const char* name;
        QByteArray zip;
        const char* error;
    };
    // The "SavedArks/" entry is there so that a refusal comes from the bad name and not from
    // missing saves.
    const auto one_entry = [](const QByteArray& name) {
        return zip_bytes({{"SavedArks/", {}}, {name, "escaped"}});
    };
    // libzip writes no NUL into a name; the stored bytes are patched after.
    QByteArray with_nul = one_entry("SavedArks/a|b.ark");
    // Both names are 17 bytes long, so the zip's offsets and lengths stay right. The replacement
    // covers every copy of the name, in the entry's header and in the central directory. The
    // length is passed because a C string would end at the NUL.
    with_nul.replace("SavedArks/a|b.ark", QByteArray("SavedArks/a\0b.ark", 17));
    const QByteArray good = zip_bytes(two_maps());
    const Case cases[] = {
        {"a parent folder", one_entry("SavedArks/../../escape.ark"),
         "备份文件中有不安全的路径：SavedArks/../../escape.ark"},
        {"an absolute path", one_entry("/tmp/escape.ark"), "备份文件中有不安全的路径：/tmp/escape.ark"},
        {"a path from the drive's root", one_entry("\\Windows\\escape.ark"),
         "备份文件中有不安全的路径：\\Windows\\escape.ark"},
        {"a drive letter", one_entry("C:/escape.ark"), "备份文件中有不安全的路径：C:/escape.ark"},
        {"a backslash", one_entry("SavedArks\\..\\escape.ark"),
         "备份文件中有不安全的路径：SavedArks\\..\\escape.ark"},
        {"a NUL", with_nul, "备份文件中有不安全的路径：SavedArks/a\\0b.ark"},
        {"outside the saves and settings", one_entry("ShooterGame/escape.ark"),
         "备份文件中有不安全的路径：ShooterGame/escape.ark"},
        {"no saves", zip_bytes({{"Config/Game.ini", "[ServerSettings]\n"}}),
         "备份文件中没有存档（SavedArks）"},
        {"damaged bytes", with_flipped_byte(good, LAST_SAVE),
         "备份文件已损坏：SavedArks/ScorchedEarth_WP/ScorchedEarth_WP.ark：校验和不符"},
        {"cut short", good.left(good.size() / 2), "备份文件已损坏：不是完整的 zip 文件"},
        {"not a zip", "PK but not a zip", "备份文件已损坏：不是完整的 zip 文件"},
    };
    make_saves();
    const Tree before = tree_of(saves());
    const QString zip_path = QDir(dir_.path(u("backups"))).filePath(u("20240101-000000_manual.zip"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(zip_path, c.zip);
        // The check and the restore must give the same text, so a zip refused by one is not
        // accepted by the other.
        EXPECT_EQ(restore_problem(zip_path), std::optional<QString>(u(c.error)));
        EXPECT_EQ(restore_backup(paths(), zip_path).error, u(c.error));
        EXPECT_EQ(tree_of(saves()), before);
        EXPECT_EQ(beside_saves(), QStringList{u("SavedArks")});
    }
    const QString missing = dir_.path(u("backups/missing.zip"));
    // A missing file has its own message with the path, distinct from that of a damaged zip.
    EXPECT_EQ(restore_problem(missing), u("找不到备份文件：") + QDir::toNativeSeparators(missing));
}

}  // namespace
