// create_backup and restore_backup on about 1 GB of saves, against `zip -r -1`
// and `unzip` on the same tree and the same zip. The tool also flushes what
// it wrote to the disk before it puts it in place (the zip; the restored
// folder, before the old saves go), so each reference is also given with the
// same flush after it (`sync FILE`, `sync -f FOLDER`).
//
// Ours run on a pool thread with their progress posted to the event loop, as
// in the tool; the longest gap of a 1 ms heartbeat on the event loop's thread
// meanwhile is how long the window would have waited.
//
//   backup_bench DATA_DIR     prints "name value" lines; the tree is made once
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_support.h"
#include "core/app/path_table.h"
#include "core/app/run_in_background.h"
#include "core/backup/backup_archive.h"

namespace {

constexpr int ROUNDS = 3;

// Compressible like a log or a text save: words and numbers, about 3:1 at level 1.
QByteArray text_like(qsizetype size, QRandomGenerator& random) {
    static const char* const words[] = {"Dino",  "Tribe", "Structure", "Inventory", "Location", "Health",
                                        "Level", "Item",  "Blueprint", "Player",    "Torpor",   "Stamina"};
    QByteArray bytes;
    bytes.reserve(size + 64);
    while (bytes.size() < size) {
        bytes += words[random.bounded(12)];
        bytes += '=';
        bytes += QByteArray::number(random.bounded(100000));
        bytes += random.bounded(8) == 0 ? '\n' : ' ';
    }
    bytes.truncate(size);
    return bytes;
}

QByteArray random_bytes(qsizetype size, QRandomGenerator& random) {
    QByteArray bytes(size, '\0');
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A few large maps (text-like and random) and many small files of both kinds:
// about 1 GB in all.
void make_saves(const PathTable& paths) {
    const QString marker = QDir(paths.app_dir).filePath(QStringLiteral(".complete"));
    if (QFileInfo::exists(marker)) return;
    QDir(paths.app_dir).removeRecursively();
    QRandomGenerator random(20240506);
    const QDir saves(paths.saved_arks_dir);
    for (int map = 0; map < 4; ++map) {
        const QString name = QStringLiteral("Map%1_WP/Map%1_WP.ark").arg(map);
        write(saves.filePath(name), map % 2 ? random_bytes(100 << 20, random) : text_like(200 << 20, random));
    }
    for (int i = 0; i < 4000; ++i) {
        const qsizetype size = 20 * 1024 + random.bounded(160 * 1024);
        const QString name =
            QStringLiteral("Map%1_WP/profiles %2/%3.arkprofile").arg(i % 4).arg(i / 400).arg(i);
        write(saves.filePath(name), i % 2 ? random_bytes(size, random) : text_like(size, random));
    }
    write(paths.game_ini_server_path, text_like(20000, random));
    write(paths.game_user_settings_server_path, text_like(8000, random));
    write(marker, {});
}

void run(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
}

// Runs `work` on a pool thread as the tool does, its progress posted to this
// thread's event loop, and gives its time and the longest gap of a 1 ms
// heartbeat on this thread meanwhile: how long the window would have waited.
std::pair<qint64, qint64> timed_in_background(const std::function<void(const BackupProgress&)>& work) {
    QObject owner;
    QElapsedTimer beat;
    qint64 longest_gap = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { longest_gap = std::max(longest_gap, beat.restart()); });
    bool done = false;
    QElapsedTimer timer;
    timer.start();
    beat.start();
    heartbeat.start();
    run_in_background(
        &owner,
        [&owner, &work] {
            work([&owner](qint64, qint64) { QMetaObject::invokeMethod(&owner, [] {}, Qt::QueuedConnection); });
            return true;
        },
        [&done](bool) { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return {timer.nsecsElapsed(), longest_gap};
}

// Before each timed run: what the last one wrote goes to the disk first, so
// that no run pays for the one before it.
void settle() { run(QStringLiteral("sync"), {}, QDir::currentPath()); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString data = QDir(QString::fromLocal8Bit(argv[1])).absoluteFilePath(QStringLiteral("backup"));
    const PathTable paths = make_path_table(QDir(data).filePath(QStringLiteral("app")));
    make_saves(paths);
    const QString saved = QFileInfo(paths.saved_arks_dir).path();  // ShooterGame/Saved
    const QString reference_zip = QDir(data).filePath(QStringLiteral("reference.zip"));
    const QString unzipped = QDir(data).filePath(QStringLiteral("unzipped"));
    const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 9));

    std::vector<qint64> backup, zip, zip_sync, restore, unzip, unzip_sync;
    qint64 ours_bytes = 0;
    qint64 longest_backup_gap = 0;
    qint64 longest_restore_gap = 0;
    qint64 tree_bytes = 0;
    for (const BackupEntry& e : list_backups(paths.backups_dir)) QFile::remove(e.file_path);
    for (int round = 0; round < ROUNDS; ++round) {
        settle();
        BackupResult made;
        const auto [backup_ns, backup_gap] = timed_in_background(
            [&](const BackupProgress& progress) { made = create_backup(paths, BackupKind::Manual, when, progress); });
        backup.push_back(backup_ns);
        longest_backup_gap = std::max(longest_backup_gap, backup_gap);
        if (!made.ok()) qFatal("backup failed: %s", qPrintable(made.error));
        ours_bytes = made.size;

        QFile::remove(reference_zip);
        settle();
        zip.push_back(timed([&] {
            run(QStringLiteral("zip"),
                {QStringLiteral("-r"), QStringLiteral("-1"), QStringLiteral("-q"), reference_zip,
                 QStringLiteral("SavedArks"), QStringLiteral("Config/WindowsServer/Game.ini"),
                 QStringLiteral("Config/WindowsServer/GameUserSettings.ini")},
                saved);
        }));
        zip_sync.push_back(zip.back() + timed([&] { run(QStringLiteral("sync"), {reference_zip}, data); }));

        settle();
        RestoreResult restored;
        const auto [restore_ns, restore_gap] = timed_in_background(
            [&](const BackupProgress& progress) { restored = restore_backup(paths, made.file_path, progress); });
        restore.push_back(restore_ns);
        longest_restore_gap = std::max(longest_restore_gap, restore_gap);
        if (!restored.ok()) qFatal("restore failed: %s", qPrintable(restored.error));

        QDir(unzipped).removeRecursively();
        QDir().mkpath(unzipped);
        settle();
        unzip.push_back(timed([&] {
            run(QStringLiteral("unzip"),
                {QStringLiteral("-q"), made.file_path, QStringLiteral("-d"), unzipped}, data);
        }));
        unzip_sync.push_back(unzip.back() + timed([&] {
                                 run(QStringLiteral("sync"), {QStringLiteral("-f"), unzipped}, data);
                             }));
        QFile::remove(made.file_path);
    }
    for (QDirIterator it(paths.saved_arks_dir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        tree_bytes += QFileInfo(it.next()).size();
    QDir(unzipped).removeRecursively();

    std::printf("backup_gap_ms %lld\nrestore_gap_ms %lld\n", static_cast<long long>(longest_backup_gap),
                static_cast<long long>(longest_restore_gap));
    std::printf("tree_bytes %lld\nours_zip_bytes %lld\nreference_zip_bytes %lld\n",
                static_cast<long long>(tree_bytes), static_cast<long long>(ours_bytes),
                static_cast<long long>(QFileInfo(reference_zip).size()));
    const std::pair<const char*, std::vector<qint64>*> figures[] = {
        {"backup_ns", &backup},   {"zip_ns", &zip},     {"zip_sync_ns", &zip_sync},
        {"restore_ns", &restore}, {"unzip_ns", &unzip}, {"unzip_sync_ns", &unzip_sync}};
    for (const auto& [name, values] : figures)
        std::printf("%s %lld\n", name, static_cast<long long>(median(*values)));
    return 0;
}
