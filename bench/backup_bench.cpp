// World backups against the standard tools, on a generated tree of about
// 1 GB of saves (large and small files, half of them compressible text, half
// random bytes). Medians over a few rounds:
//   backup_ns          create_backup of the tree
//   zip_ns             `zip -r -1 -q` of the same folder: the reference
//   restore_ns         restore_backup of that backup (extract beside, swap)
//   unzip_ns           `unzip -q` of the same zip into an empty folder
//   backup_gap_ms      the longest gap of the event loop's 1 ms heartbeat
//   restore_gap_ms     while a backup / a restore runs in the background with
//                      its progress sent to the event loop, as the tool does
//
// Usage: backup_bench DATA_FOLDER
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "core/app/path_table.h"
#include "core/app/run_in_background.h"
#include "core/backup/backup_archive.h"

namespace {

constexpr int ROUNDS = 3;
constexpr qint64 MiB = 1024 * 1024;

void write_file(const QString& path, qint64 size, bool compressible, QRandomGenerator& random) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk(MiB, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += chunk.size()) {
        if (compressible) {
            // Text-like: words repeated with variation, as saves and logs hold.
            QByteArray text;
            while (text.size() < chunk.size())
                text += "Dino_" + QByteArray::number(random.bounded(5000)) + " level=" +
                        QByteArray::number(random.bounded(300)) + " owner=Tribe" +
                        QByteArray::number(random.bounded(40)) + "\n";
            chunk = text.left(chunk.size());
        } else {
            random.fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        }
        file.write(chunk.constData(), std::min<qint64>(chunk.size(), size - written));
    }
}

// About 1 GB: four maps of 200 MB (two compressible, two random), and 2 000
// small files of 100 KB in profile folders (half and half).
void make_tree(const QString& saves) {
    if (QFile::exists(saves + QStringLiteral("/.complete"))) return;
    QDir(saves).removeRecursively();
    QRandomGenerator random(20261215);
    for (int map = 0; map < 4; ++map)
        write_file(QStringLiteral("%1/Map%2/Map%2.ark").arg(saves).arg(map), 200 * MiB, map % 2 == 0, random);
    for (int i = 0; i < 2000; ++i)
        write_file(QStringLiteral("%1/Map%2/Profiles/%3.arkprofile").arg(saves).arg(i % 4).arg(i), 100 * 1024,
                   i % 2 == 0, random);
    QFile marker(saves + QStringLiteral("/.complete"));
    if (!marker.open(QIODevice::WriteOnly)) qFatal("cannot mark the tree");
}

qint64 run_tool(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
    return timer.nsecsElapsed();
}

// Runs `work` in the background as the tool does, with its progress sent to
// the event loop, and gives its time and the longest heartbeat gap meanwhile.
template <typename Work>
std::pair<qint64, qint64> timed_in_background(Work work) {
    QObject owner;
    QElapsedTimer beat;
    qint64 longest_gap = 0;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest_gap = std::max(longest_gap, beat.restart());
    });
    bool done = false;
    QElapsedTimer timer;
    timer.start();
    beat.start();
    heartbeat.start();
    run_in_background(
        &owner,
        [&owner, work] {
            const auto progress = [&owner](qint64, qint64) {
                QMetaObject::invokeMethod(&owner, [] {}, Qt::QueuedConnection);
            };
            return work(progress);
        },
        [&](bool ok) {
            if (!ok) qFatal("the backup or restore failed");
            done = true;
        });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 took = timer.nsecsElapsed();
    heartbeat.stop();
    return {took, longest_gap};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) qFatal("usage: backup_bench DATA_FOLDER");
    const QString data = QDir(QString::fromLocal8Bit(argv[1])).absoluteFilePath(QStringLiteral("backup"));
    const PathTable paths = make_path_table(data + QStringLiteral("/app"));
    make_tree(paths.saved_arks_dir);
    const QString saved = QFileInfo(paths.saved_arks_dir).path();
    const QString reference = data + QStringLiteral("/reference");

    std::vector<qint64> backup, zip, restore, unzip;
    qint64 backup_gap = 0, restore_gap = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        QDir(paths.backups_dir).removeRecursively();
        QDir(reference).removeRecursively();
        QDir().mkpath(reference);

        QString zip_path;
        const QDateTime when = QDateTime::currentDateTime().addSecs(round);
        const auto [backup_ns, gap] = timed_in_background([&paths, &zip_path, when](const BackupProgress& progress) {
            const BackupResult result = create_backup(paths, BackupKind::Manual, when, progress);
            zip_path = result.file_path;
            return result.ok();
        });
        backup.push_back(backup_ns);
        backup_gap = std::max(backup_gap, gap);
        zip.push_back(run_tool(QStringLiteral("zip"),
                               {QStringLiteral("-r"), QStringLiteral("-1"), QStringLiteral("-q"),
                                reference + QStringLiteral("/reference.zip"), QStringLiteral("SavedArks")},
                               saved));

        const auto [restore_ns, restore_gap_ms] = timed_in_background([&paths, zip_path](const BackupProgress& progress) {
            return restore_backup(paths, zip_path, progress).ok();
        });
        restore.push_back(restore_ns);
        restore_gap = std::max(restore_gap, restore_gap_ms);
        unzip.push_back(run_tool(QStringLiteral("unzip"),
                                 {QStringLiteral("-q"), zip_path, QStringLiteral("-d"), reference + QStringLiteral("/out")},
                                 reference));
    }
    QDir(reference).removeRecursively();
    QDir(paths.backups_dir).removeRecursively();
    std::printf("backup_ns %lld\nzip_ns %lld\nrestore_ns %lld\nunzip_ns %lld\nbackup_gap_ms %lld\nrestore_gap_ms %lld\n",
                median(backup), median(zip), median(restore), median(unzip), backup_gap, restore_gap);
    return 0;
}
