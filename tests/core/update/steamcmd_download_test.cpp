/*
 * Runs the steamcmd download against a local HTTP server and compares the target folder before and
 * after. Each test starts from a folder that already holds an installed server with a save, and a
 * snapshot of names and bytes is taken before anything is downloaded. A success must equal that
 * snapshot plus the zip's entries; a failure, a cancellation or an early destruction must equal
 * the snapshot itself. The signals are gathered into an Outcome while the event loop runs, so the
 * tests can check their order as well as the message.
 */
#include "core/update/steamcmd_download.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "support/closed_port.h"
#include "support/local_http_server.h"
#include "support/qt_print.h"
#include "support/zip_of.h"

namespace {

using namespace std::chrono_literals;
using Answer = LocalHttpServer::Answer;
using Ending = Answer::Ending;

const QByteArray STEAMCMD_BYTES = "MZ a small stand-in for steamcmd";
// Used twice: as a file the folder already holds and as the name of an entry in a zip that must be
// refused. If the entry were unpacked, its bytes would replace "the world" and the snapshots would
// differ.
const char* const SERVER_SAVE =
    "steamapps/common/ARK Survival Ascended Dedicated Server/ShooterGame/Saved/SavedArks/TheIsland_WP/"
    "TheIsland_WP.ark";

// Every file and folder below `folder`, with the files' bytes.
QMap<QString, QByteArray> contents_of(const QString& folder) {
    QMap<QString, QByteArray> contents;
    // Hidden entries are listed too, so a leftover whose name starts with a dot shows up in the
    // comparison.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (QFileInfo(path).isDir()) {
            // The trailing slash keeps a folder apart from an empty file of the same name, and
            // lets an empty folder count in the comparison.
            contents[relative + u'/'] = {};
            continue;
        }
        QFile file(path);
        // A file that can't be opened gets a marker text, so it doesn't pass for an empty one.
        contents[relative] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
    }
    return contents;
}

// The counters start at values no byte count can have. The total starts at -2 because Qt's network
// replies use -1 for an unknown size.
struct Outcome {
    bool ended = false;
    QString failure;
    QStringList events;  // "progress", "unpacking", "finished", in the order heard
    qint64 last_received = -1;
    qint64 last_total = -2;
};

// The application folder's steamcmd folder with a server installed below it,
// and the local server it downloads from.
class SteamcmdDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        write(QStringLiteral("steamapps/appmanifest_2430930.acf"), "\"AppState\" { \"StateFlags\" \"4\" }");
        write(QStringLiteral("steamapps/common/ARK Survival Ascended Dedicated Server/ShooterGame.exe"), "server");
        write(QString::fromUtf8(SERVER_SAVE), "the world");
        write(QStringLiteral("放置steamcmd.txt"), "note");
        // Taken after the writes above. Whatever a test adds later is not in it, so
        // expect_untouched then demands that it is gone.
        before_ = contents_of(dir());
    }

    QString dir() const { return QDir(temp_.path()).filePath(QStringLiteral("steamcmd")); }
    QString exe() const { return QDir(dir()).filePath(QStringLiteral("steamcmd.exe")); }
    void write(const QString& relative, const QByteArray& bytes) const {
        const QString path = QDir(dir()).filePath(relative);
        // QFile creates no folders, so the parents have to exist before the file is opened.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    Outcome download(const QString& url, SteamcmdDownloadLimits limits = {}) {
        Outcome outcome;
        // Declared after the outcome its handlers write to, so it is destroyed first and no signal
        // can reach a dead outcome.
        SteamcmdDownload download(url, dir(), limits);
        QObject::connect(&download, &SteamcmdDownload::progress, [&](qint64 received, qint64 total) {
            outcome.events << QStringLiteral("progress");
            outcome.last_received = received;
            outcome.last_total = total;
        });
        QObject::connect(&download, &SteamcmdDownload::unpacking, [&] { outcome.events << QStringLiteral("unpacking"); });
        QObject::connect(&download, &SteamcmdDownload::finished, [&](const QString& failure) {
            outcome.events << QStringLiteral("finished");
            outcome.failure = failure;
            outcome.ended = true;
        });
        download.start();
        // Waiting runs the event loop that the download needs. A timeout is recorded here because
        // the outcome would otherwise carry an empty failure, which reads as success.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.ended; }, 30000)) << "the download did not end";
        return outcome;
    }

    // What a failure must leave: the folder exactly as it was.
    void expect_untouched(const char* name) const {
        // The snapshot covers this too, but a separate check says plainly that a program was left
        // behind.
        EXPECT_FALSE(QFileInfo::exists(exe())) << name;
        EXPECT_EQ(contents_of(dir()), before_) << name;
    }

    QTemporaryDir temp_;
    LocalHttpServer http_;
    QMap<QString, QByteArray> before_;
};

TEST_F(SteamcmdDownloadTest, AGoodZipIsUnpackedBesideWhatTheFolderHeld) {
    const QByteArray zip = zip_of({{"steamcmd.exe", STEAMCMD_BYTES},
                                   {"package/", {}},
                                   {"package/steam_cmd_win32.manifest", "manifest"}});
    http_.serve("/client/installer/steamcmd.zip", {200, zip});
    // Valve's address answers with a redirect to its CDN at times.
    http_.redirect("/steamcmd.zip", "/client/installer/steamcmd.zip");

    const Outcome outcome = download(http_.url("/steamcmd.zip"));
    EXPECT_EQ(outcome.failure, QString());
    // Guards the indexing below. At least one progress, the unpacking and the end must have been
    // heard; the number of progress signals is left open, so just the first event and the last two
    // are compared.
    ASSERT_GE(outcome.events.size(), 3);
    EXPECT_EQ(outcome.events.mid(outcome.events.size() - 2), (QStringList{QStringLiteral("unpacking"), QStringLiteral("finished")}));
    EXPECT_EQ(outcome.events.front(), QStringLiteral("progress"));
    // The byte counts are those of the zip behind the redirect, not of the redirect's own answer.
    EXPECT_EQ(outcome.last_received, zip.size());
    EXPECT_EQ(outcome.last_total, zip.size());

    // Starting from the old contents makes the comparison fail if the unpacking removes or changes
    // something that was there.
    QMap<QString, QByteArray> expected = before_;
    expected[QStringLiteral("steamcmd.exe")] = STEAMCMD_BYTES;
    expected[QStringLiteral("package/")] = {};
    expected[QStringLiteral("package/steam_cmd_win32.manifest")] = "manifest";
    EXPECT_EQ(contents_of(dir()), expected);
    EXPECT_EQ(http_.requests("/client/installer/steamcmd.zip"), 1);
}

TEST_F(SteamcmdDownloadTest, EachFailureIsNamedAndLeavesTheFolderAsItWas) {
    const QByteArray good_zip = zip_of({{"steamcmd.exe", STEAMCMD_BYTES}});
    // The good steamcmd.exe comes first, so the refusal must come from the second name, and the
    // folder check shows that the good entry wasn't left behind either.
    const auto with_steamcmd = [](const QByteArray& name) {
        return zip_of({{"steamcmd.exe", STEAMCMD_BYTES}, {name, "x"}});
    };
    SteamcmdDownloadLimits quick;
    quick.stall = 5s;  // none of these is a stall: a loaded machine must not make one
    SteamcmdDownloadLimits stalling;
    // Shows up in the expected message as 0.3 seconds.
    stalling.stall = 300ms;
    SteamcmdDownloadLimits small_unpacked = quick;
    // 1 MiB, against a zip entry of 2 MiB. That is far below the 20 MB download cap, so the
    // unpacked limit is the one that is hit.
    small_unpacked.max_unpacked_bytes = 1024 * 1024;

    struct Case {
        const char* name;
        Answer answer;
        QString failure;
        SteamcmdDownloadLimits limits;
    };
    // The size cap is tested both ways: a declared 30 MiB is refused without waiting for a body,
    // and 21 MiB without a declared length is refused while it arrives. The name steamcmd/../../x
    // goes one folder down and two up, so it ends outside the target. STEAMA~1 is the form of a
    // Windows short name for steamapps, and CON is a reserved device name there.
    const Case cases[] = {
        {"404", {404, "no such file"}, QStringLiteral("服务器返回 HTTP 404"), quick},
        {"body shorter than its Content-Length",
         {200, good_zip.left(good_zip.size() / 2), {}, Ending::CutShort, good_zip.size()}, QStringLiteral("下载不完整"), quick},
        {"Content-Length over the cap, body never sent", {200, {}, {}, Ending::Stall, 30 * 1024 * 1024},
         QStringLiteral("文件超过 20 MB"), quick},
        {"no Content-Length, streaming past the cap", {200, QByteArray(21 * 1024 * 1024, 'z'), {}, Ending::NoLength},
         QStringLiteral("文件超过 20 MB"), quick},
        {"headers, then silence", {200, good_zip.left(10), {}, Ending::Stall, good_zip.size()},
         QStringLiteral("0.3 秒内没有收到数据"), stalling},
        {"not a zip", {200, "<html>mirror is down</html>"}, QStringLiteral("不是有效的 zip 文件"), quick},
        {"a name that climbs out", {200, with_steamcmd("../evil.exe")}, QStringLiteral("zip 中含有不安全的文件名：../evil.exe"), quick},
        {"an absolute name", {200, with_steamcmd("/tmp/evil.exe")}, QStringLiteral("zip 中含有不安全的文件名：/tmp/evil.exe"), quick},
        {"a name that climbs out on the way", {200, with_steamcmd("steamcmd/../../x")},
         QStringLiteral("zip 中含有不安全的文件名：steamcmd/../../x"), quick},
        {"a drive letter", {200, with_steamcmd("C:/Windows/evil.exe")},
         QStringLiteral("zip 中含有不安全的文件名：C:/Windows/evil.exe"), quick},
        {"a device name", {200, with_steamcmd("CON")}, QStringLiteral("zip 中含有不安全的文件名：CON"), quick},
        {"a server's saves", {200, with_steamcmd(SERVER_SAVE)},
         QStringLiteral("steamcmd 压缩包含有不属于 steamcmd 的文件：") + QString::fromUtf8(SERVER_SAVE), quick},
        {"the servers' folder itself", {200, with_steamcmd("steamapps/")},
         QStringLiteral("steamcmd 压缩包含有不属于 steamcmd 的文件：steamapps/"), quick},
        {"the servers' folder in another case, after steamcmd's own",
         {200, zip_of({{"package/", {}}, {"package/a.bin", "a"}, {"steamcmd.exe", STEAMCMD_BYTES},
                       {"SteamApps/appmanifest_2430930.acf", "replaced"}})},
         QStringLiteral("steamcmd 压缩包含有不属于 steamcmd 的文件：SteamApps/appmanifest_2430930.acf"), quick},
        {"the servers' folder by its short name", {200, with_steamcmd("STEAMA~1/appmanifest_2430930.acf")},
         QStringLiteral("steamcmd 压缩包含有不属于 steamcmd 的文件：STEAMA~1/appmanifest_2430930.acf"), quick},
        {"no steamcmd.exe", {200, zip_of({{"readme.txt", "hello"}})}, QStringLiteral("zip 中没有 steamcmd.exe"), quick},
        {"steamcmd.exe not at the top", {200, zip_of({{"bin/steamcmd.exe", STEAMCMD_BYTES}})},
         QStringLiteral("zip 中没有 steamcmd.exe"), quick},
        {"unpacked beyond the cap", {200, zip_of({{"steamcmd.exe", QByteArray(2 * 1024 * 1024, '\0')}})},
         QStringLiteral("解压后的文件超过 1 MB"), small_unpacked},
    };
    for (const Case& c : cases) {
        // A path of its own for each case, such as /not-a-zip.zip, so no case gets another one's
        // answer.
        const QByteArray path = "/" + QByteArray(c.name).replace(' ', '-') + ".zip";
        http_.serve(path, c.answer);
        const Outcome outcome = download(http_.url(path), c.limits);
        EXPECT_EQ(outcome.failure, c.failure) << c.name;
        expect_untouched(c.name);
    }
}

TEST_F(SteamcmdDownloadTest, AddressesAndRedirectsOutsideHttpAreRefused) {
    http_.redirect("/to-ftp.zip", "ftp://127.0.0.1/steamcmd.zip");
    http_.redirect("/loop.zip", "/loop.zip");
    const ClosedTcpPort closed;
    struct Case {
        QString url;
        QString failure;  // or its start
    };
    const Case cases[] = {
        {QStringLiteral("ftp://127.0.0.1/steamcmd.zip"), QStringLiteral("网址无效：ftp://127.0.0.1/steamcmd.zip")},
        {QStringLiteral("file:///C:/steamcmd.zip"), QStringLiteral("网址无效：file:///C:/steamcmd.zip")},
        {QStringLiteral("not an address"), QStringLiteral("网址无效：not an address")},
        {http_.url("/to-ftp.zip"), QStringLiteral("网址无效：ftp://127.0.0.1/steamcmd.zip")},
        {http_.url("/loop.zip"), QStringLiteral("重定向次数过多")},
        {QStringLiteral("http://127.0.0.1:%1/steamcmd.zip").arg(closed.port()), QStringLiteral("网络错误：")},
    };
    for (const Case& c : cases) {
        const Outcome outcome = download(c.url);
        // Only the start is compared, because the text after the network error prefix comes from
        // the system and may differ between machines.
        EXPECT_TRUE(outcome.failure.startsWith(c.failure)) << c.url.toStdString() << ": " << outcome.failure.toStdString();
        expect_untouched(qPrintable(c.url));
    }
}

// A folder the download made itself goes again with a failure.
TEST_F(SteamcmdDownloadTest, AMissingFolderIsMadeAndRemovedAgainOnFailure) {
    ASSERT_TRUE(QDir(dir()).removeRecursively());
    // Nothing is served at this path, so the local server answers 404.
    EXPECT_EQ(download(http_.url("/missing.zip")).failure, QStringLiteral("服务器返回 HTTP 404"));
    EXPECT_FALSE(QFileInfo::exists(dir()));

    http_.serve("/steamcmd.zip", {200, zip_of({{"steamcmd.exe", STEAMCMD_BYTES}})});
    EXPECT_EQ(download(http_.url("/steamcmd.zip")).failure, QString());
    // The whole folder is compared, so a temporary file left beside the program would fail the
    // test.
    EXPECT_EQ(contents_of(dir()), (QMap<QString, QByteArray>{{QStringLiteral("steamcmd.exe"), STEAMCMD_BYTES}}));
}

// The tool closing or the update called off: the download ends at once,
// wherever it is, and takes its thread and its files with it.
TEST_F(SteamcmdDownloadTest, DestroyedMidTransferItEndsAndCleansUp) {
    // Four bytes of a promised 4 MiB arrive and then nothing, which keeps the transfer open until
    // the object is destroyed.
    http_.serve("/stalled.zip", {200, "PK\x03\x04", {}, Ending::Stall, 4 * 1024 * 1024});
    // Leftovers of a tool that was killed during a download go with the next one.
    write(QStringLiteral(".steamcmd-download-AbC123"), "half a zip");
    write(QStringLiteral(".steamcmd-unpack-XyZ789/steamcmd.exe"), "half a program");
    // With 0 the object goes right after start(), perhaps before a request is sent. With 300 the
    // request has reached the server and the transfer is hanging when it goes.
    for (const int after_ms : {0, 300}) {
        bool heard = false;
        auto download = std::make_unique<SteamcmdDownload>(http_.url("/stalled.zip"), dir());
        QObject::connect(download.get(), &SteamcmdDownload::finished, [&] { heard = true; });
        download->start();
        if (after_ms > 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return http_.requests("/stalled.zip") == 1; }, 10000));
            QTest::qWait(after_ms);
        }
        download.reset();
        // Gives a finished signal that was still queued the chance to arrive, so that silence
        // means something.
        QTest::qWait(50);
        EXPECT_FALSE(heard);
        // The leftovers were written after the snapshot, so this also requires that the first
        // round removed them.
        expect_untouched("destroyed");
    }
    // Never started: nothing to end.
    SteamcmdDownload(http_.url("/stalled.zip"), dir());
}

TEST_F(SteamcmdDownloadTest, AnUnpackingCancelledLeavesNothing) {
    // The zip lies outside the target folder, where it can't disturb the snapshot.
    QTemporaryDir elsewhere;
    const QString zip_path = QDir(elsewhere.path()).filePath(QStringLiteral("steamcmd.zip"));
    QFile zip(zip_path);
    ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
    zip.write(zip_of({{"steamcmd.exe", STEAMCMD_BYTES}, {"package/a.bin", QByteArray(512 * 1024, 'a')}}));
    // Closing writes out buffered bytes; the unpacking opens the file by its path and has to find
    // it complete.
    zip.close();
    // Set before the call, so the unpacking meets the request to stop from its start.
    const std::atomic<bool> cancel{true};
    EXPECT_EQ(unpack_steamcmd_zip(zip_path, dir(), {}, &cancel), QStringLiteral("已取消"));
    expect_untouched("cancelled");
    // The same zip without the flag unpacks, which shows that the refusal above came from the
    // cancellation and not from the zip.
    EXPECT_EQ(unpack_steamcmd_zip(zip_path, dir(), {}), QString());
    EXPECT_TRUE(QFileInfo(exe()).isFile());
}

}  // namespace
