// Reading steamcmd from outside its console: its log lines (progress and
// endings), the log file as it grows, the app manifest, the app's size in
// its information, and the room its work needs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/update/app_manifest.h"
#include "core/update/console_log_tail.h"
#include "core/update/install_space.h"
#include "core/update/key_values.h"
#include "core/update/steamcmd_output.h"
#include "support/qt_print.h"
#include "support/temp_app_dir.h"

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

// The share is cut, not rounded, and comes from the printed percentage rather than the byte counts
// beside it: 99.99 (1 / 1) gives 99, and 12.5 gives 12. Readable values above 100 are held at 100,
// so 250.00 gives 100. A negative share, one with thirty digits, a state that is not hexadecimal
// or a line that breaks off gives nothing at all.
TEST(SteamcmdOutput, ProgressLinesGiveThePhaseAndAShareNeverAbove100) {
    struct Case {
        const char* line;
        std::optional<QString> text;  // nothing: not a progress line
    };
    const Case cases[] = {
        {"Update state (0x61) downloading, progress: 45.23 (5000000 / 11000000)", u("正在下载服务器文件 45%")},
        {"[2024-06-12 09:30:00] Update state (0x61) downloading, progress: 99.99 (1 / 1)", u("正在下载服务器文件 99%")},
        {"Update state (0x5) verifying install, progress: 80.00 (8 / 10)", u("正在校验服务器文件 80%")},
        {"Update state (0x81) verifying update, progress: 12.5 (1 / 8)", u("正在校验服务器文件 12%")},
        {"Update state (0x11) preallocating, progress: 3.00 (3 / 100)", u("正在分配磁盘空间 3%")},
        {"Update state (0x101) committing, progress: 50.00 (5 / 10)", u("正在更新服务器文件 50%")},
        {"Update state (0x61) downloading, progress: 100.00 (11 / 11)\r", u("正在下载服务器文件 100%")},
        {"Update state (0x61) downloading, progress: 250.00 (25 / 10)", u("正在下载服务器文件 100%")},
        {"Update state (0x61) downloading, progress: 99999999999999.9 (1 / 1)", u("正在下载服务器文件 100%")},
        {"Update state (0x61) downloading, progress: 123456789012345678901234567890 (1 / 1)", std::nullopt},
        {"Update state (0x61) downloading, progress: -5.00 (1 / 1)", std::nullopt},
        {"Update state (0x61) downloading, progress: ", std::nullopt},
        {"Update state (0xZZ) downloading, progress: 10.00 (1 / 10)", std::nullopt},
        {"Update state (0x61", std::nullopt},
        {"Success! App '2430930' fully installed.", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto progress = parse_progress_line(u(c.line));
        // Stops the test on a mismatch, so that past the next line both optionals are known to
        // hold a value when they are dereferenced.
        ASSERT_EQ(progress.has_value(), c.text.has_value());
        if (!progress) continue;
        EXPECT_LE(progress->percent, 100);
        EXPECT_GE(progress->percent, 0);
        // The phase has no column in the table; it is checked through the sentence it produces.
        // That is how both "verifying install" and "verifying update" are held to the same
        // wording.
        EXPECT_EQ(progress_text(progress->phase, progress->percent), *c.text);
    }
    // A huge line costs no more than a short one and says nothing.
    EXPECT_FALSE(parse_progress_line(QString(ConsoleLogTail::MAX_LINE, u'9')));
}

// Exit code 8 is shared by several endings, so the state line of app 2430930 settles it: 0x202 and
// 0x212 mean a full disk, 0x402 and 0x602 a broken-off update, 0x6 falls to Other, and no such
// line means no subscription. A state line of app 228980 is passed over. Code 5 wins over an
// earlier self-update line, while code 0 with update lines and no success line counts as a
// self-update.
TEST(SteamcmdOutput, TheExitCodeAndTheLinesNameTheEnding) {
    using E = SteamcmdEnding;
    struct Case {
        const char* name;
        int exit_code;
        std::vector<const char*> lines;
        E ending;
        // Nothing where the ending has no sentence of its own, as for Done, SelfUpdated, TimedOut
        // and Other.
        std::optional<QString> sentence;
        // Expected answer of worth_retrying: true for the unfinished, no-subscription and
        // timed-out endings, false for a full disk or a failed login, among others.
        bool retried;
    };
    const char* progress = "Update state (0x61) downloading, progress: 10.00 (1 / 10)";
    const Case cases[] = {
        {"clean exit", 0, {progress, "Success! App '2430930' fully installed."}, E::Done, std::nullopt, false},
        {"self-update, code 7", 7, {"[----] Downloading update (1 of 39,012 KB)..."}, E::SelfUpdated, std::nullopt, false},
        {"self-update that quit without the app", 0,
         {"[----] Downloading update (39,012 of 39,012 KB)...", "[----] Update complete, launching Steamcmd..."},
         E::SelfUpdated, std::nullopt, false},
        {"disk full 0x202", 8, {progress, "Error! App '2430930' state is 0x202 after update job."}, E::DiskFull,
         u("磁盘空间不足"), false},
        {"disk full 0x212", 8, {"Error! App '2430930' state is 0x212 after update job."}, E::DiskFull,
         u("磁盘空间不足"), false},
        {"broken off 0x402", 8, {"Error! App '2430930' state is 0x402 after update job."}, E::Unfinished,
         u("更新未完成，请检查网络连接"), true},
        {"broken off 0x602", 8, {"Error! App '2430930' state is 0x602 after update job.\r"}, E::Unfinished,
         u("更新未完成，请检查网络连接"), true},
        {"no subscription", 8, {"ERROR! Failed to install app '2430930' (No subscription)"}, E::NoSubscription,
         u("steamcmd 安装失败（No subscription），请重试"), true},
        {"code 8 without a state line", 8, {}, E::NoSubscription, u("steamcmd 安装失败（No subscription），请重试"),
         true},
        {"code 8 with another state", 8, {"Error! App '2430930' state is 0x6 after update job."}, E::Other,
         std::nullopt, false},
        {"another app's state", 8, {"Error! App '228980' state is 0x202 after update job."}, E::NoSubscription,
         u("steamcmd 安装失败（No subscription），请重试"), true},
        {"login failure", 5, {"FAILED (Rate Limit Exceeded)"}, E::LoginFailed, u("steamcmd 登录失败"), false},
        {"login failure after a self-update", 5, {"[----] Update complete, launching Steamcmd..."}, E::LoginFailed,
         u("steamcmd 登录失败"), false},
        {"timed out", 1, {}, E::TimedOut, std::nullopt, true},
        {"anything else", 2, {}, E::Other, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object gathers what the lines said, so each case needs a fresh one, and all lines
        // must be read before the ending is asked for.
        SteamcmdLines lines;
        for (const char* line : c.lines) lines.read(u(line));
        const E ending = steamcmd_ending(c.exit_code, lines);
        EXPECT_EQ(ending, c.ending);
        EXPECT_EQ(ending_sentence(ending), c.sentence);
        EXPECT_EQ(worth_retrying(ending), c.retried);
    }
}

// The log is written through separate file handles while tail_ keeps its reading position between
// calls, so the order of writes and reads within a test is what is being tested.
class LogTail : public ::testing::Test {
protected:
    // The file is closed when this returns, which flushes the bytes to disk before tail_ looks at
    // them. A failed ASSERT here leaves this helper but not the test that called it.
    void append(const QByteArray& bytes) {
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }
    // Truncates in place under the same path, so the tail has to notice the change from the file's
    // size or its contents.
    void replace(const QByteArray& bytes) {
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // The order of these three members matters: path_ is built from dir_, and tail_ from path_.
    // The logs folder is not created here, so tail_ starts with neither file nor folder.
    QTemporaryDir dir_;
    QString path_ = QDir(dir_.path()).filePath(QStringLiteral("logs/console_log.txt"));
    ConsoleLogTail tail_{path_};
};

TEST_F(LogTail, ReadsOnlyWhatWasAppendedAsWholeLines) {
    tail_.skip_to_end();  // no file yet
    EXPECT_TRUE(tail_.read().isEmpty());
    // QFile creates a missing file but not a missing folder, so the first append would fail
    // without this.
    QDir().mkpath(QFileInfo(path_).path());
    append("first run's line\n");
    tail_.skip_to_end();
    EXPECT_TRUE(tail_.read().isEmpty());

    // Two lines are ended and come back without their "\r\n" or "\n"; "part" is held until its
    // line break arrives.
    append("one\r\ntwo\npart");
    EXPECT_EQ(tail_.read(), (QStringList{u("one"), u("two")}));
    // The held "part" joins "ial 进度" into one line, and "next" is held in its turn.
    append("ial 进度\nnext");
    EXPECT_EQ(tail_.read(), QStringList{u("partial 进度")});
    EXPECT_TRUE(tail_.read().isEmpty());
    // The writer has ended: its last line counts without a line break.
    EXPECT_EQ(tail_.read_rest(), QStringList{u("next")});
    // The unfinished line is handed out once; asking again must not repeat it.
    EXPECT_TRUE(tail_.read_rest().isEmpty());
}

TEST_F(LogTail, AFileCutShortOrReplacedIsReadFromItsBeginning) {
    QDir().mkpath(QFileInfo(path_).path());
    append(QByteArray(200, 'x') + "\nold\n");
    // The file is 205 bytes long here (200 + 1 + 4), so the reading stands at 205 when the 4-byte
    // replacement comes.
    tail_.skip_to_end();
    replace("new\n");  // shorter than where the reading stood
    EXPECT_EQ(tail_.read(), QStringList{u("new")});

    append(QByteArray(300, 'y') + "\n");
    EXPECT_EQ(tail_.read().size(), 1);
    // Another file of the same length or longer: its first bytes differ.
    replace(QByteArray(100, 'z') + "\n" + QByteArray(300, 'w') + "\nfresh\n");
    // The file had grown to 305 bytes and the replacement has 408, so by size alone it would look
    // like 103 appended bytes. Reading on from 305 would lose the "z" line and part of the "w"
    // line.
    EXPECT_EQ(tail_.read(), (QStringList{QString(100, u'z'), QString(300, u'w'), u("fresh")}));
}

TEST_F(LogTail, LongLinesAreCutAndAReadIsBounded) {
    QDir().mkpath(QFileInfo(path_).path());
    tail_.skip_to_end();
    // Sized so that two full reads still leave 10 bytes of the long line. The third read takes
    // those, the line break and "after", and so returns both lines at once.
    const qint64 huge = ConsoleLogTail::MAX_READ * 2 + 10;
    append(QByteArray(huge, 'a') + "\nafter\n");
    EXPECT_TRUE(tail_.read().isEmpty());  // a megabyte of one line, not yet ended
    EXPECT_TRUE(tail_.read().isEmpty());
    const QStringList rest = tail_.read();
    ASSERT_EQ(rest.size(), 2);
    // The excess of an overlong line is dropped, not handed out as further lines: the next entry
    // is already "after".
    EXPECT_EQ(rest[0].size(), ConsoleLogTail::MAX_LINE);
    EXPECT_EQ(rest[1], u("after"));
}

// The body brings its own line breaks, since the closing brace follows it directly.
QByteArray manifest(const char* body) { return QByteArray("\"AppState\"\n{\n") + body + "}\n"; }

// The two checks are not opposites. A missing or unreadable manifest does not count as complete
// after an update, yet it does not refuse a start either; a refusal needs a manifest that was read
// and shows unfinished work.
TEST(AppManifest, CompleteOnlyWithStateFlags4AndEveryByteDownloaded) {
    struct Case {
        const char* name;
        std::optional<QByteArray> text;  // nothing: no manifest
        bool complete_after_update;
        bool refused_at_start;
        // Rounded down: 199 of 200 bytes gives 99. With staging counts in place of download
        // counts, 3 of 10 gives 30. Nothing when the manifest holds neither.
        std::optional<int> percent;
    };
    const Case cases[] = {
        {"complete", manifest("\"StateFlags\" \"4\"\n\"BytesToDownload\" \"100\"\n\"BytesDownloaded\" \"100\"\n"), true,
         false, 100},
        {"installed, nothing pending", manifest("\"StateFlags\" \"4\"\n\"buildid\" \"1\"\n"), true, false,
         std::nullopt},
        {"update paused", manifest("\"StateFlags\" \"1026\"\n\"BytesToDownload\" \"200\"\n\"BytesDownloaded\" \"50\"\n"),
         false, true, 25},
        {"flags 4 but bytes short",
         manifest("\"StateFlags\" \"4\"\n\"BytesToDownload\" \"200\"\n\"BytesDownloaded\" \"199\"\n"), false, true, 99},
        {"staging", manifest("\"StateFlags\" \"6\"\n\"BytesToStage\" \"10\"\n\"BytesStaged\" \"3\"\n"), false, true, 30},
        {"no flags", manifest("\"buildid\" \"1\"\n"), false, true, std::nullopt},
        {"missing", std::nullopt, false, false, std::nullopt},
        {"unreadable", QByteArray("\"AppState\"\n{\n\"StateFlags\" \"4"), false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that the "missing" case cannot find the manifest of the
        // one before.
        TempAppDir dir;
        const PathTable& paths = dir.context.paths;
        if (c.text) {
            QDir().mkpath(QFileInfo(paths.server_manifest_file).path());
            // Closed at the end of this block, so the text is on disk before the checks read it.
            QFile file(paths.server_manifest_file);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.text);
        }
        EXPECT_EQ(install_complete(paths), c.complete_after_update);
        EXPECT_EQ(incomplete_install(paths),
                  c.refused_at_start ? std::optional<QString>(u("服务器文件未完整安装，请重新运行下载/更新"))
                                     : std::nullopt);
        const AppManifestRead read = read_app_manifest(paths.server_manifest_file);
        EXPECT_EQ(read.manifest ? read.manifest->download_percent() : std::nullopt, c.percent);
    }
}

TEST(AppInformation, TheSizeIsThePublicManifestsOfTheWindowsDepots) {
    QFile fixture(QStringLiteral(KEY_VALUES_FIXTURES "/app_info_print_2430930.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString output = QString::fromUtf8(fixture.readAll());
    // 12 × 1024³ bytes, the same figure the update check expects from this fixture.
    EXPECT_EQ(public_depots_size(output), 12884901888LL);

    // Puts a log line before the app's block, so the size has to be found behind other output.
    const auto app = [](const char* depots) {
        return QStringLiteral("AppID : 2430930\n\"2430930\"\n{\n\"depots\"\n{\n%1}\n}\n").arg(u(depots));
    };
    // 100 + 20 = 120. A depot that names no system counts like a Windows one; the Linux depot, the
    // depot with only a beta manifest and the branches block add nothing.
    EXPECT_EQ(public_depots_size(app("\"1\" { \"manifests\" { \"public\" { \"size\" \"100\" } } }\n"
                                     "\"2\" { \"config\" { \"oslist\" \"windows\" } \"manifests\" { \"public\" { \"size\" \"20\" } } }\n"
                                     "\"3\" { \"config\" { \"oslist\" \"linux\" } \"manifests\" { \"public\" { \"size\" \"5\" } } }\n"
                                     "\"4\" { \"manifests\" { \"beta\" { \"size\" \"7\" } } }\n"
                                     "\"branches\" { \"public\" { \"buildid\" \"1\" } }\n")),
              120);
    // A size that is not a number gives no answer rather than zero, which would pass for a build
    // that needs no room.
    EXPECT_EQ(public_depots_size(app("\"1\" { \"manifests\" { \"public\" { \"size\" \"lots\" } } }\n")), std::nullopt);
    // Here "public" is a plain value and not a block, so there is no size to read.
    EXPECT_EQ(public_depots_size(app("\"1\" { \"manifests\" { \"public\" \"5512\" } }\n")), std::nullopt);
    EXPECT_EQ(public_depots_size(QStringLiteral("no app here")), std::nullopt);
}

TEST(InstallSpace, RefusesWhenTheDriveHasLessThanTheBuildLessTheInstall) {
    constexpr qint64 GIB = 1024LL * 1024 * 1024;
    TempAppDir dir;
    const PathTable& paths = dir.context.paths;
    QString probed;
    // Makes a probe that reports a fixed amount of free space and notes in probed which folder it
    // was asked about.
    const auto probe = [&probed](qint64 free) {
        return FreeSpaceProbe([&probed, free](const QString& folder) -> std::optional<qint64> {
            probed = folder;
            return free;
        });
    };
    // Nothing installed yet: the probe looks at the nearest folder that exists.
    EXPECT_EQ(install_space_refusal(paths, std::nullopt, probe(static_cast<qint64>(3.4 * GIB))),
              u("磁盘空间不足：需要 20.0 GB，可用 3.4 GB"));
    // Canonical paths are compared because the same folder can be spelled in different ways, for
    // instance through a link. The call above had no build size, so the need it reports is the
    // default of 20 GB, in units of 1024³ bytes.
    EXPECT_EQ(QDir(probed).canonicalPath(), QDir(paths.app_dir).canonicalPath());
    EXPECT_EQ(install_space_refusal(paths, 12 * GIB, probe(11 * GIB)), u("磁盘空间不足：需要 12.0 GB，可用 11.0 GB"));
    // Exactly enough room is enough.
    EXPECT_EQ(install_space_refusal(paths, 12 * GIB, probe(12 * GIB)), std::nullopt);
    // When the free space cannot be found out, the work is not refused.
    EXPECT_EQ(install_space_refusal(paths, std::nullopt, [](const QString&) { return std::optional<qint64>(); }),
              std::nullopt);

    // What the install occupies now comes off the need.
    dir.write(QStringLiteral("steamcmd/steamapps/common/ARK Survival Ascended Dedicated Server/big.pak"),
              QByteArray(3000, 'x'));
    // 5000 bytes less the 3000 installed leaves a need of 2000, which 2000 free bytes just meet.
    EXPECT_EQ(install_space_refusal(paths, 5000, probe(2000)), std::nullopt);
    // The need is still 2000 and 1000 bytes are too few; both amounts are so small that they print
    // as 0.0 GB.
    EXPECT_EQ(install_space_refusal(paths, 5000, probe(1000)), u("磁盘空间不足：需要 0.0 GB，可用 0.0 GB"));
    // A build smaller than the install needs no further room, so even a full drive passes.
    EXPECT_EQ(install_space_refusal(paths, 2000, probe(0)), std::nullopt);
}

// A folder is recognised by a path part named OneDrive, with or without a " - " suffix, or by
// lying in one of the given synced folders. Whole parts are compared: "MyOneDrive" and "Company
// Files Old" do not match. Slash direction and letter case make no difference to the synced
// folders.
TEST(InstallSpace, OneDriveFoldersAreRecognised) {
    // Neither folder has OneDrive in its name, so they can be recognised through this list alone.
    // The second has backslashes and a trailing one, which must not hinder the match.
    const QStringList synced{QStringLiteral("C:/Users/王/Documents Sync"), QStringLiteral("D:\\Company Files\\")};
    struct Case {
        const char* path;
        bool in_onedrive;
    };
    const Case cases[] = {
        {"C:/Users/王/OneDrive/ark/steamcmd", true},
        {"C:\\Users\\王\\OneDrive - Contoso\\ark", true},
        {"C:/Users/王/Documents Sync/ark", true},
        {"d:/company files/ark", true},
        {"D:/Company Files", true},
        {"D:/Company Files Old/ark", false},
        {"C:/Games/MyOneDrive/ark", false},
        {"C:/Games/ark", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(in_onedrive_folder(u(c.path), synced), c.in_onedrive);
    }
}

}  // namespace
