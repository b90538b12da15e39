/*
 * Makes, lists and prunes backup zips with real files on disk. The tests that make backups share
 * the Backups fixture: they write saves, call backup(), whose callback reports the bytes done and
 * the total, and then compare the zip's entries with the files. A result carries either a path and
 * a size or an error text, and a failed run must leave the backups folder empty. Listing and
 * pruning go by file names, so their tests use files with a few bytes of text in place of real
 * zips.
 */
#include "core/backup/backup_archive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <functional>

#include "core/backup/backup_fixture.h"
#include "support/file_size_limit.h"
#include "support/named_pipe.h"
#include "support/qt_print.h"
#include "support/system_kind.h"
#include "support/unreadable_file.h"

namespace {

TEST(BackupKinds, IdsAndTexts) {
    // The ids are part of the file names, as in 20240506-070809_manual.zip, so a changed id would
    // make existing backups drop out of the list, just as the unknown kind weekly does in the list
    // test.
    const std::tuple<BackupKind, const char*, const char*> kinds[] = {
        {BackupKind::Manual, "manual", "手动"},
        {BackupKind::Schedule, "schedule", "定时"},
        {BackupKind::Update, "update", "更新前"},
        {BackupKind::Restore, "restore", "恢复前"},
    };
    for (const auto& [kind, id, text] : kinds) {
        EXPECT_EQ(backup_kind_id(kind), u(id));
        EXPECT_EQ(backup_kind_text(kind), u(text));
    }
}

TEST_F(Backups, ZipHoldsEverySaveAndFolderAndTheIniCopies) {
    make_saves();
    make_named_pipe(
        save_path(u("TheIsland_WP/pipe")));  // neither file nor folder: passed over, not waited on
    std::vector<std::pair<qint64, qint64>> reports;
    const BackupResult result = backup([&](qint64 done, qint64 total) { reports.emplace_back(done, total); });

    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // The name is the time of the backup, here 2024-05-06 07:08:09, an underscore and the kind's
    // id.
    EXPECT_EQ(result.file_path, QDir(paths().backups_dir).filePath(u("20240506-070809_manual.zip")));
    EXPECT_EQ(result.size, QFileInfo(result.file_path).size());
    // The finished zip is the only file, so no temporary one is left beside it.
    EXPECT_EQ(names_in(paths().backups_dir), QStringList{u("20240506-070809_manual.zip")});
    EXPECT_EQ(zip_entries(result.file_path), expected_entries());

    // Deflated, at a fast level: the repeated text shrinks to almost nothing.
    int error = 0;
    zip_t* archive =
        zip_open(QDir::toNativeSeparators(result.file_path).toUtf8().constData(), ZIP_RDONLY, &error);
    zip_stat_t st;
    zip_stat(archive, "SavedArks/ScorchedEarth_WP/深/更深/最深 的 文件.txt", 0, &st);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE);
    EXPECT_LT(st.comp_size, st.size / 50);
    zip_discard(archive);

    // Bytes of all files, from nothing to all of them, never backwards.
    ASSERT_FALSE(reports.empty());
    // Counted in uncompressed bytes. The literal sizes are those of the saves, so a change to the
    // files of make_saves() needs the same change here.
    const qint64 total = 300 * 1024 + 150 * 1024 + 7 + 6 + 140000 +
                         read_file(paths().game_ini_server_path).size() +
                         read_file(paths().game_user_settings_server_path).size();
    EXPECT_EQ(reports.front(), std::make_pair(qint64{0}, total));
    EXPECT_EQ(reports.back(), std::make_pair(total, total));
    // Two reports in a row may be equal; only a step backwards is wrong.
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i - 1].first, reports[i].first);

    // A second backup in the same second gets a name of its own.
    const BackupResult second = backup();
    ASSERT_TRUE(second.ok()) << second.error.toStdString();
    EXPECT_EQ(QFileInfo(second.file_path).fileName(), u("20240506-070809_manual-2.zip"));
}

TEST_F(Backups, MissingIniCopyIsPassedOverMissingSavesFail) {
    save(u("TheIsland_WP/TheIsland_WP.ark"), "ark");
    write_file(paths().game_user_settings_server_path, "[ServerSettings]\n");
    const BackupResult result = backup();
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // Folders are entries of their own, with a trailing slash and no content. The ini copy that
    // does not exist simply has no entry, and the backup still succeeds.
    EXPECT_EQ(zip_entries(result.file_path),
              (Tree{{u("SavedArks/"), {}},
                    {u("SavedArks/TheIsland_WP/"), {}},
                    {u("SavedArks/TheIsland_WP/TheIsland_WP.ark"), "ark"},
                    {u("Config/GameUserSettings.ini"), "[ServerSettings]\n"}}));

    ASSERT_TRUE(QDir(saves()).removeRecursively());
    // The backups folder goes too, so that the last check can show that a backup without saves
    // does not create it.
    ASSERT_TRUE(QDir(paths().backups_dir).removeRecursively());
    EXPECT_EQ(backup().error, u("未找到存档文件夹：") + QDir::toNativeSeparators(saves()));
    EXPECT_FALSE(QFileInfo::exists(paths().backups_dir));
}

// The entry of a file over 4 GiB needs Zip64. The file is sparse with marks
// at its start, middle and end, and its entry is read back as a stream.
TEST_F(Backups, FileOver4GiBMakesAZip64Entry) {
    // 4294979641 bytes, just past the 4294967295 that a 32-bit size field can hold. The shift is
    // done in qint64 because it would overflow an int.
    constexpr qint64 SIZE = (qint64{4} << 30) + 12345;
    // The last mark is 16 bytes long and so ends exactly with the file, which shows that nothing
    // is cut off at the end.
    const std::pair<qint64, QByteArray> marks[] = {
        {0, "start of the world"}, {SIZE / 2, "middle of the world"}, {SIZE - 16, "end of the world"}};
    {
        // The block closes the file, so its marks are flushed to disk before the backup reads it.
        QDir().mkpath(save_path(u("TheIsland_WP")));
        QFile big(save_path(u("TheIsland_WP/TheIsland_WP.ark")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        if (!big.resize(SIZE)) GTEST_SKIP() << "this file system cannot hold a sparse file over 4 GiB";
        for (const auto& [offset, bytes] : marks)
            ASSERT_TRUE(big.seek(offset) && big.write(bytes) == bytes.size());
    }
    const BackupResult result = backup();
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // Deflate shrinks runs of zeros up to about a thousandfold, so the holes come to a few MiB and
    // the limit leaves ample room.
    EXPECT_LT(result.size, qint64{64} << 20);

    int error = 0;
    // ZIP_CHECKCONS has libzip run stricter consistency checks on the archive, so contradictory
    // headers already fail the opening.
    zip_t* archive = zip_open(QDir::toNativeSeparators(result.file_path).toUtf8().constData(),
                              ZIP_RDONLY | ZIP_CHECKCONS, &error);
    ASSERT_NE(archive, nullptr) << "zip error " << error;
    zip_stat_t st;
    ASSERT_EQ(zip_stat(archive, "SavedArks/TheIsland_WP/TheIsland_WP.ark", 0, &st), 0);
    // A size cut to 32 bits would read as 12345 here.
    EXPECT_EQ(st.size, static_cast<zip_uint64_t>(SIZE));
    zip_file_t* entry = zip_fopen(archive, "SavedArks/TheIsland_WP/TheIsland_WP.ark", 0);
    ASSERT_NE(entry, nullptr);
    std::vector<QByteArray> seen(std::size(marks));
    // Question marks stand where no byte has been copied yet, so a mark that is missed shows up in
    // the comparison at the end.
    for (std::size_t i = 0; i < seen.size(); ++i) seen[i] = QByteArray(marks[i].second.size(), '?');
    QByteArray buffer(1 << 20, '\0');
    qint64 position = 0;
    // zip_fread returns 0 at the end and -1 on an error, and both end the loop; the checks of
    // position and error code afterwards tell them apart.
    for (zip_int64_t got; (got = zip_fread(entry, buffer.data(), buffer.size())) > 0; position += got) {
        for (std::size_t i = 0; i < seen.size(); ++i) {
            const auto& [offset, bytes] = marks[i];
            // Copies the part of the mark that lies in this block, so a mark split between two
            // reads is put together from both. With full blocks of 1 MiB the middle mark, at
            // 2147489820, is found in the block that starts at 2147483648, from buffer index 6172
            // on.
            for (qint64 at = std::max(offset, position); at < std::min(offset + bytes.size(), position + got);
                 ++at)
                seen[i][at - offset] = buffer[at - position];
        }
    }
    EXPECT_EQ(position, SIZE);  // and libzip found the CRC right at the end
    EXPECT_EQ(zip_error_code_zip(zip_file_get_error(entry)), ZIP_ER_OK);
    zip_fclose(entry);
    zip_discard(archive);
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], marks[i].second);
}

// However a backup ends early, the backups folder holds nothing afterwards:
// no zip, no temporary file.
TEST_F(Backups, FailedOrCancelledBackupLeavesNothing) {
    // run makes one backup that has to fail and check judges its error text; applies is false
    // where the system cannot bring the failure about.
    struct Case {
        const char* name;
        bool applies;
        std::function<BackupResult()> run;
        std::function<void(const QString& error)> check;
    };
    const Case cases[] = {
        {"a save that cannot be read", true,
         [this] {
             // The save is unreadable only while this object lives, so the backup has to run
             // inside its scope and the next case can read the save again.
             UnreadableFile locked(save_path(u("TheIsland_WP/TheIsland_WP.ark")));
             return backup();
         },
         [](const QString& error) {
             EXPECT_TRUE(is_failure_line(error, u("无法读取 SavedArks/TheIsland_WP/TheIsland_WP.ark："),
                                         u("Permission denied")));
         }},
        {"cancelled while reading", true,
         [this] {
             std::atomic<bool> cancel{false};
             // The first report has 0 bytes done and leaves the flag down; it goes up once bytes
             // have been read, so the cancel comes in the middle of the work.
             return backup([&](qint64 done, qint64) { cancel = done > 0; }, &cancel);
         },
         [](const QString& error) { EXPECT_EQ(error, u("已取消")); }},
        {"the zip cannot be written whole", FileSizeLimit::supported(),
         [this] {
             // The zip has to outgrow 64 KiB for this case to fail as expected, so smaller or more
             // compressible files in make_saves() could break it.
             FileSizeLimit limit(64 * 1024);
             return backup();
         },
         [](const QString& error) { EXPECT_EQ(error, u("无法写入备份文件：写入出错：File too large")); }},
    };
    make_saves();
    QStringList not_run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.applies) {
            not_run << c.name;
            continue;
        }
        const BackupResult result = c.run();
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.file_path.isEmpty());
        c.check(result.error);
        EXPECT_EQ(names_in(paths().backups_dir), QStringList());
    }
    // Skipping only after the loop lets the cases that do apply run and report first.
    if (!not_run.isEmpty())
        GTEST_SKIP() << "no limit on file sizes on this system, so not run: "
                     << not_run.join(u", ").toStdString();
}

// A save that changes while it is read makes the whole zip be written again;
// one that changes on every try fails the backup.
TEST_F(Backups, ChangingSaveIsReadAgain) {
    // changes is how many times the save may be altered during the backup; an empty error means
    // that the backup has to succeed.
    struct Case {
        const char* name;
        int changes;
        const char* error;
    };
    const Case cases[] = {
        {"changes once", 1, ""},
        {"changes on every try", 1000, "文件在备份时不断变化：SavedArks/TheIsland_WP/TheIsland_WP.ark"}};
    make_saves();
    const QString changing = save_path(u("TheIsland_WP/TheIsland_WP.ark"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int changes = 0;
        qint64 last_total = -1;
        // Each append adds 4 bytes, so the next try reports a total 4 higher and can be told from
        // further reports of the same try. With a limit of 1 the second try finds the file at rest
        // and succeeds; with 1000 every try is disturbed.
        const BackupResult result = backup([&](qint64, qint64 total) {
            // Once per try: a new try starts from nothing again.
            if (total == last_total || changes == c.changes) return;
            last_total = total;
            ++changes;
            QFile file(changing);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("more");
        });
        EXPECT_EQ(result.error, u(c.error));
        if (result.ok()) {
            EXPECT_EQ(changes, 1);
            // The entry has to hold the appended text as well, not the state the first try saw.
            EXPECT_EQ(zip_entries(result.file_path)[u("SavedArks/TheIsland_WP/TheIsland_WP.ark")],
                      read_file(changing));
            // Removed so that the check below, for an empty folder, serves both outcomes.
            QFile::remove(result.file_path);
        } else {
            // The backup gives up after three tries, each disturbed once, long before the limit of
            // 1000.
            EXPECT_EQ(changes, 3);
        }
        EXPECT_EQ(names_in(paths().backups_dir), QStringList());
    }
}

TEST(BackupList, NewestFirstWithoutForeignFiles) {
    QTemporaryDir folder;
    // Numbers after the kind start at 2 and have no leading zero, so -1 and -02 are foreign, as
    // are month 13, a dashed date, an unknown kind and an ending in capitals.
    const QString names[] = {u("20240101-120000_manual.zip"), u("20240101-120000_manual-2.zip"),
                             u("20240101-120000_manual-10.zip"), u("20231231-235959_schedule.zip"),
                             u("20240301-080000_update.zip"), u("20240201-000000_restore.zip"),
                             // not backups
                             u("20240401-000000_manual.zip.part"), u("20240401-000000_weekly.zip"),
                             u("2024-04-01_manual.zip"), u("20241301-000000_manual.zip"),
                             u("20240401-000000_manual-1.zip"), u("20240401-000000_manual-02.zip"),
                             u("notes.txt"), u("20240401-000000_manual.ZIP")};
    for (const QString& name : names) write_file(QDir(folder.path()).filePath(name), name.toUtf8());
    // As the newest name of all it would head the list if folders were taken for backups.
    QDir().mkpath(QDir(folder.path()).filePath(u("20240501-000000_manual.zip")));  // a folder

    const std::vector<BackupEntry> backups = list_backups(folder.path());
    QStringList listed;
    for (const BackupEntry& backup : backups) listed << backup.file_name;
    // Within one second the higher number is the newer backup and the name without a number the
    // oldest. The numbers are compared as numbers: as text, -10 would sort below -2.
    EXPECT_EQ(listed, (QStringList{u("20240301-080000_update.zip"), u("20240201-000000_restore.zip"),
                                   u("20240101-120000_manual-10.zip"), u("20240101-120000_manual-2.zip"),
                                   u("20240101-120000_manual.zip"), u("20231231-235959_schedule.zip")}));
    ASSERT_EQ(backups.size(), 6u);
    EXPECT_EQ(backups[0].kind, BackupKind::Update);
    EXPECT_EQ(backups[0].time, QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
    // Each file holds its own name, and 20240301-080000_update.zip has 26 characters.
    EXPECT_EQ(backups[0].size, 26);
    EXPECT_EQ(backups[0].file_path, QDir(folder.path()).filePath(u("20240301-080000_update.zip")));
    EXPECT_EQ(backups[1].kind, BackupKind::Restore);
    EXPECT_EQ(backups[5].kind, BackupKind::Schedule);
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(list_backups(QDir(folder.path()).filePath(u("missing"))).empty());
}

TEST(BackupPrune, KeepsTheNewestForeignFilesAndWhatIsSpared) {
    // spare names a file that must stay and, with its second field, says whether manual backups
    // stay too.
    struct Case {
        int keep;
        QStringList deleted;
        PruneSpare spare = {};
    };
    const QStringList backups = {u("20240104-000000_manual.zip"), u("20240103-000000_schedule.zip"),
                                 u("20240102-000000_update.zip"), u("20240101-000000_manual.zip")};
    const QStringList foreign = {u("20230101-000000_manual.zip.part"), u("old.zip")};
    // Keeping 0 means no limit, not that all are deleted. The deleted names are expected newest
    // first.
    const Case cases[] = {
        {0, {}},
        {2, {u("20240102-000000_update.zip"), u("20240101-000000_manual.zip")}},
        {4, {}},
        {10, {}},
        // A restore reads the oldest: it stays, and nothing newer goes in its place.
        {2, {u("20240102-000000_update.zip")}, {u("20240101-000000_manual.zip"), false}},
        {1, {u("20240103-000000_schedule.zip"), u("20240102-000000_update.zip")},
         {u("20240101-000000_manual.zip"), false}},
        // After an automatic backup, backups made by hand stay.
        {1, {u("20240103-000000_schedule.zip"), u("20240102-000000_update.zip")}, {{}, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        QTemporaryDir folder;
        for (const QString& name : backups + foreign) write_file(QDir(folder.path()).filePath(name), "zip");
        PruneSpare spare = c.spare;
        // The table holds bare names because the folder exists only from here on. An empty path
        // means that no file is spared and must stay empty, or it would turn into the folder's own
        // path.
        if (!spare.file_path.isEmpty()) spare.file_path = QDir(folder.path()).filePath(spare.file_path);
        const PruneResult result = prune_backups(folder.path(), c.keep, spare);
        EXPECT_EQ(result.deleted, c.deleted);
        EXPECT_EQ(result.error, QString());
        // The foreign files belong to what is left in every case, although one of them carries an
        // older date than the backups.
        QStringList left = backups + foreign;
        for (const QString& name : c.deleted) left.removeAll(name);
        left.sort();
        EXPECT_EQ(names_in(folder.path()), left);
    }
}

}  // namespace
