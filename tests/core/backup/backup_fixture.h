/*
 * Builds application folders, zips and comparable snapshots for the backup tests. A folder and an
 * archive are both read into a Tree, so one equality compares names, empty folders and bytes at
 * once; expected_entries adds the archive's prefixes to bridge the two. The fixture owns one
 * temporary application folder, and its helpers work on that folder's paths, so the saves must be
 * made before a snapshot or a backup is taken. Hand-made zips let a test choose entry names and
 * bytes freely.
 */
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <map>
#include <utility>
#include <vector>

#include "core/backup/backup_archive.h"
#include "support/qt_print.h"
#include "support/temp_app_dir.h"

inline QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// A folder's files by relative name, folders as "name/" with no bytes.
using Tree = std::map<QString, QByteArray>;

// Makes the parent folders first, so a test can name a deep path directly. A failed ASSERT leaves
// only this helper, not the test that called it. The file is closed on return, so a read that
// follows sees the bytes.
inline void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, the same as an empty file; where that matters, the
// caller must check that it exists.
inline QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline Tree tree_of(const QString& folder) {
    Tree tree;
    const QDir root(folder);
    // Without Hidden, a leftover hidden file would go unnoticed in a comparison. The folder itself
    // is not listed, only what lies below it.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = root.relativeFilePath(info.filePath());
        if (info.isDir())
            tree[name + u'/'] = {};
        else
            tree[name] = read_file(info.filePath());
    }
    return tree;
}

// Every entry of a zip with its bytes, as libzip reads them (CRCs checked).
inline Tree zip_entries(const QString& zip_path) {
    Tree entries;
    int error = 0;
    // The UTF-8 path is a temporary that lives until the call ends, which is long enough for
    // zip_open.
    zip_t* archive =
        zip_open(QDir::toNativeSeparators(zip_path).toUtf8().constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // hence the explicit return below.
    EXPECT_NE(archive, nullptr) << "zip error " << error;
    if (!archive) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        QByteArray bytes(static_cast<qsizetype>(st.size), '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(zip_fread(file, bytes.data(), st.size), static_cast<zip_int64_t>(st.size)) << st.name;
        zip_fclose(file);
        entries[QString::fromUtf8(st.name)] = bytes;
    }
    // Closes the archive without writing anything back.
    zip_discard(archive);
    return entries;
}

// A zip of the given names and bytes, stored uncompressed so that a test can
// find an entry's bytes in the file.
inline void write_zip(const QString& zip_path,
                      const std::vector<std::pair<QByteArray, QByteArray>>& entries) {
    int error = 0;
    zip_t* archive =
        zip_open(QDir::toNativeSeparators(zip_path).toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, bytes] : entries) {
        // The last argument 0 leaves the buffer with the caller: libzip reads it only in
        // zip_close, so the entries must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, bytes.constData(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        // Adding a name twice fails here, since no overwrite flag is given.
        ASSERT_GE(index, 0) << name.toStdString();
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// The same size and seed give the same bytes on every run, and such bytes hardly compress.
inline QByteArray random_bytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(seed);
    for (char& byte : bytes) byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Names in a folder, files and folders, hidden ones too.
inline QStringList names_in(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// An application folder whose server has saves and both INI copies.
class Backups : public ::testing::Test {
protected:
    const PathTable& paths() const { return dir_.context.paths; }
    QString saves() const { return paths().saved_arks_dir; }
    QString save_path(const QString& relative) const { return QDir(saves()).filePath(relative); }
    void save(const QString& relative, const QByteArray& bytes) const {
        write_file(save_path(relative), bytes);
    }

    // Maps, folders (one empty), Chinese names and spaces, empty and
    // compressible and random files, and the two INI copies.
    void make_saves() const {
        save(u("TheIsland_WP/TheIsland_WP.ark"), random_bytes(300 * 1024, 1));
        save(u("TheIsland_WP/TheIsland_WP_16.11.2024_21.00.00.ark"), QByteArray(150 * 1024, 'x'));
        save(u("TheIsland_WP/76561198000000000.arkprofile"), "profile");
        save(u("TheIsland_WP/部落 数据/12345.arktribe"), "部落");
        // Seven UTF-8 bytes repeated 20000 times: 140000 bytes that compress well, below nested
        // folders.
        save(u("ScorchedEarth_WP/深/更深/最深 的 文件.txt"), QByteArray("天空 ").repeated(20000));
        save(u("ScorchedEarth_WP/empty.bin"), {});
        QDir().mkpath(save_path(u("空的 文件夹")));
        QDir().mkpath(save_path(u("ScorchedEarth_WP/空")));
        write_file(paths().game_ini_server_path,
                   "[/Script/ShooterGame.ShooterGameMode]\nbUseSingleplayerSettings=True\n");
        write_file(paths().game_user_settings_server_path, "[ServerSettings]\nServerPassword=密码\n");
    }

    // What a backup of the folder holds: every save below "SavedArks/", the
    // INI copies below "Config/".
    Tree expected_entries() const {
        // tree_of leaves out the root folder, so its entry is put in by hand.
        Tree expected{{u("SavedArks/"), {}}};
        for (const auto& [name, bytes] : tree_of(saves())) expected[u("SavedArks/") + name] = bytes;
        if (QFileInfo::exists(paths().game_ini_server_path))
            expected[u("Config/Game.ini")] = read_file(paths().game_ini_server_path);
        if (QFileInfo::exists(paths().game_user_settings_server_path))
            expected[u("Config/GameUserSettings.ini")] = read_file(paths().game_user_settings_server_path);
        return expected;
    }

    BackupResult backup(const BackupProgress& progress = {},
                        const std::atomic<bool>* cancel = nullptr) const {
        return create_backup(paths(), BackupKind::Manual, WHEN, progress, cancel);
    }

    // Whatever sits beside SavedArks whose name starts with it.
    QStringList beside_saves() const {
        // The pattern is "SavedArks*", so a working or set-aside folder named after the saves
        // shows up; a tidy result is the one name "SavedArks".
        const QFileInfo info(saves());
        return QDir(info.path()).entryList({info.fileName() + u'*'}, QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    // A fixed time, so that backups do not depend on the clock.
    const QDateTime WHEN{QDate(2024, 5, 6), QTime(7, 8, 9)};
    TempAppDir dir_;
};
