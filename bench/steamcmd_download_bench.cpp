// The download of steamcmd: a zip of about 3 MB fetched from a local HTTP
// server on 127.0.0.1 and unpacked into an empty steamcmd folder, by the
// tool's SteamcmdDownload and by `curl` + `unzip` from the same server in the
// same run. The tool flushes the unpacked file to the disk before it puts it
// in place, so the reference is also given with `sync` of that file after it.
//
//   steamcmd_download_bench DATA_DIR   prints "name value" lines;
//                                      "reference_missing 1" without curl or unzip
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_support.h"
#include "core/update/steamcmd_download.h"
#include "support/local_http_server.h"
#include "support/zip_of.h"

namespace {

constexpr int ROUNDS = 7;

// Like a program: some of it compresses, most of it does not.
QByteArray program_like(QRandomGenerator& random) {
    QByteArray bytes(2'800'000, '\0');
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    QByteArray text;
    while (text.size() < 600'000) text += "SteamCmd.Update.Bootstrap " + QByteArray::number(random.bounded(100000)) + '\n';
    return bytes + text;
}

// Runs `program` while this thread's event loop serves the HTTP answers.
void run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted()) qFatal("cannot start %s", qPrintable(program));
    bool done = false;
    QObject::connect(&process, &QProcess::finished, [&] { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
}

void settle() { run(QStringLiteral("sync"), {}); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString data = QDir(QString::fromLocal8Bit(argv[1])).absoluteFilePath(QStringLiteral("steamcmd-download"));
    QDir(data).removeRecursively();
    QDir().mkpath(data);
    const QString steamcmd = QDir(data).filePath(QStringLiteral("steamcmd"));
    const QString downloaded = QDir(data).filePath(QStringLiteral("steamcmd.zip"));

    QRandomGenerator random(20240506);
    const QByteArray zip = zip_of({{"steamcmd.exe", program_like(random)}});
    LocalHttpServer http;
    http.serve("/steamcmd.zip", {200, zip});
    const QString url = http.url("/steamcmd.zip");

    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    std::vector<qint64> ours, reference, reference_sync;
    for (int round = 0; round <= ROUNDS; ++round) {  // the first warms up
        QDir(steamcmd).removeRecursively();
        settle();
        const qint64 ours_ns = timed([&] {
            SteamcmdDownload download(url, steamcmd);
            QString failure = QStringLiteral("no answer");
            bool done = false;
            QObject::connect(&download, &SteamcmdDownload::finished, [&](const QString& why) {
                failure = why;
                done = true;
            });
            download.start();
            while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!failure.isEmpty()) qFatal("download failed: %s", qPrintable(failure));
        });
        if (round > 0) ours.push_back(ours_ns);
        if (curl.isEmpty() || unzip.isEmpty()) continue;

        for (const bool then_sync : {false, true}) {
            QDir(steamcmd).removeRecursively();
            QFile::remove(downloaded);
            settle();
            const qint64 reference_ns = timed([&] {
                run(curl, {QStringLiteral("-sSf"), QStringLiteral("-o"), downloaded, url});
                run(unzip, {QStringLiteral("-q"), QStringLiteral("-o"), downloaded, QStringLiteral("-d"), steamcmd});
                QFile::remove(downloaded);
                if (then_sync) run(QStringLiteral("sync"), {QDir(steamcmd).filePath(QStringLiteral("steamcmd.exe"))});
            });
            if (round > 0) (then_sync ? reference_sync : reference).push_back(reference_ns);
        }
    }
    std::printf("zip_bytes %lld\n", static_cast<long long>(zip.size()));
    std::printf("ours_ns %lld\n", static_cast<long long>(median(ours)));
    if (reference.empty()) {
        std::printf("reference_missing 1\n");
        return 0;
    }
    std::printf("reference_ns %lld\n", static_cast<long long>(median(reference)));
    std::printf("reference_sync_ns %lld\n", static_cast<long long>(median(reference_sync)));
    return 0;
}
