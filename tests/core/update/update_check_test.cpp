/*
 * Tests the comparison of the installed build, read from the app manifest, with the newest build,
 * read from what a steamcmd run prints. A fake program takes the place of steamcmd, and its
 * behaviour map sets what it prints, its exit code and how long it lingers. Tests of the whole
 * check put the manifest, the cache and the fake in place first, then call check_for_update with a
 * time limit and examine the result. Some also look at the fake's record of its runs, to see the
 * arguments or that it was not started.
 */
#include "core/update/update_check.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>

#include "support/fake_program.h"
#include "support/qt_print.h"
#include "support/system_kind.h"
#include "support/temp_app_dir.h"

namespace {

using namespace std::chrono_literals;

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

QByteArray manifest(const char* build_id) {
    return QByteArray("\"AppState\"\n{\n\t\"appid\"\t\t\"2430930\"\n\t\"buildid\"\t\t\"") + build_id +
           "\"\n\t\"LastOwner\"\t\t\"0\"\n}\n";
}

// What steamcmd prints for the app: log lines, then the app's block, whose
// public branch has build 12345678. The path keeps '/' (the fake reads
// backslashes as escapes).
QString app_info_fixture() {
    return QFileInfo(QStringLiteral(KEY_VALUES_FIXTURES "/app_info_print_2430930.txt")).absoluteFilePath();
}

// The doubled backslashes reach the fake as a backslash and an "n", which it turns into line
// breaks itself. There is no app block in this text, so no build can be read from it.
const QString LOG_ONLY = QStringLiteral(
    "Loading Steam API...OK\\nConnecting anonymously to Steam Public...OK\\n"
    "ERROR! Failed to request AppInfo update, not online or not logged in to Steam.\\n");

class UpdateCheck : public ::testing::Test {
protected:
    // Runs before the member dir is destroyed, so the path and the folder still exist while the
    // fake is removed. It also runs when an ASSERT has ended a test early.
    ~UpdateCheck() override { remove_fake_program(paths().steamcmd_exe); }

    const PathTable& paths() const { return dir.context.paths; }

    // A fake steamcmd that fails when the app information cache is still
    // there as it starts.
    void install_steamcmd(QMap<QString, QString> behaviour) {
        // The map is taken by value, so this extra key does not reach the caller's case table.
        behaviour[QStringLiteral("require_absent")] = paths().steamcmd_appinfo_cache;
        install_fake_program(paths().steamcmd_exe, behaviour);
    }

    TempAppDir dir;
};

TEST_F(UpdateCheck, ReadsTheInstalledBuild) {
    struct Case {
        const char* name;
        std::optional<QByteArray> manifest;  // nothing: no file
        std::optional<QString> build_id;
        // Only the start is compared, because the parser's own explanation may follow it. Empty
        // means that no error is expected.
        QString error_start;
    };
    const Case cases[] = {
        {"not installed", std::nullopt, std::nullopt, {}},
        {"installed", manifest("14857412"), u("14857412"), {}},
        {"no build id", QByteArray("\"AppState\"\n{\n\t\"appid\"\t\t\"2430930\"\n}\n"), std::nullopt,
         u("无法读出已安装的版本：安装清单 appmanifest_2430930.acf 里没有版本号（buildid）")},
        {"not key values", QByteArray("\"AppState\"\n{\n\t\"buildid\"\t\t\"1"), std::nullopt,
         u("无法读出已安装的版本：安装清单 appmanifest_2430930.acf 读不懂：")},
    };
    for (const Case& c : cases) {
        // Clears the manifest of the case before; "not installed" relies on there being none.
        QFile::remove(paths().server_manifest_file);
        if (c.manifest) dir.write(paths().server_manifest_file, *c.manifest);
        const InstalledBuild build = read_installed_build(paths());
        EXPECT_EQ(build.build_id, c.build_id) << c.name;
        EXPECT_TRUE(build.error.startsWith(c.error_start)) << c.name << ": " << build.error.toStdString();
        // Needed beside the check above, since every string starts with an empty one: without it,
        // an unexpected error would pass unnoticed.
        EXPECT_EQ(build.error.isEmpty(), c.error_start.isEmpty()) << c.name;
    }

    // A manifest that cannot be opened at all.
    QFile::remove(paths().server_manifest_file);
    // A folder in the manifest's place exists but cannot be opened as a file, which sets this
    // apart from "not installed".
    QDir().mkpath(paths().server_manifest_file);
    const InstalledBuild unreadable = read_installed_build(paths());
    EXPECT_EQ(unreadable.build_id, std::nullopt);
    // The size check demands that a reason follows the colon.
    EXPECT_TRUE(unreadable.error.startsWith(u("无法读取 appmanifest_2430930.acf：")) &&
                unreadable.error.size() > u("无法读取 appmanifest_2430930.acf：").size())
        << unreadable.error.toStdString();
}

// A difference between the builds means an update, but with nothing installed there is none to
// offer, although the newest build is still reported. The old cache must be gone before steamcmd
// starts, or its stale information could be printed again.
TEST_F(UpdateCheck, ComparesTheInstalledBuildWithTheNewestAfterDroppingTheCache) {
    struct Case {
        const char* name;
        const char* installed;  // null: not installed
        QMap<QString, QString> steamcmd;
        bool update_available;
    };
    const QString info = QStringLiteral("stdout_file");
    const Case cases[] = {
        {"newer build", "11111111", {{info, app_info_fixture()}}, true},
        {"same build", "12345678", {{info, app_info_fixture()}}, false},
        {"not installed", nullptr, {{info, app_info_fixture()}}, false},
        // steamcmd's exit code says little: what it printed counts.
        {"printed in full, then failed",
         "11111111",
         {{info, app_info_fixture()}, {u("exit_code"), u("6")}},
         true},
    };
    for (const Case& c : cases) {
        QFile::remove(paths().server_manifest_file);
        if (c.installed) dir.write(paths().server_manifest_file, manifest(c.installed));
        // Written anew for each case, because the check before has deleted it.
        dir.write(paths().steamcmd_appinfo_cache, "stale");
        install_steamcmd(c.steamcmd);

        const UpdateCheckResult result = check_for_update(paths(), 20s);

        EXPECT_TRUE(result.ok()) << c.name << ": " << result.error.toStdString();
        EXPECT_EQ(result.installed, c.installed ? std::optional(u(c.installed)) : std::nullopt) << c.name;
        EXPECT_EQ(result.newest, u("12345678")) << c.name;
        // The public build's size comes along, for the room an update needs.
        EXPECT_EQ(result.download_size, 12884901888LL) << c.name;
        EXPECT_EQ(result.update_available(), c.update_available) << c.name;
        EXPECT_FALSE(QFileInfo::exists(paths().steamcmd_appinfo_cache)) << c.name;
        const auto runs = fake_program_runs(paths().steamcmd_exe);
        // One run for each case, although the loop installs the fake several times: the record
        // starts afresh with each installation. The ASSERT also guards the index below.
        ASSERT_EQ(runs.size(), 1u) << c.name;
        // The order counts: the information is refreshed before it is printed, and +quit comes
        // last.
        EXPECT_EQ(runs[0].args, QStringList({u("+login"), u("anonymous"), u("+app_info_update"), u("1"),
                                             u("+app_info_print"), u("2430930"), u("+quit")}))
            << c.name;
    }
}

// Both cases print the same text, so the exit code alone chooses the message: with 0 the lack of
// the app's block is reported, with 8 the code itself.
TEST_F(UpdateCheck, SaysWhyTheNewestBuildIsUnknown) {
    struct Case {
        const char* name;
        QMap<QString, QString> steamcmd;
        QString error;
    };
    const Case cases[] = {
        {"output without the app's block",
         {{u("stdout"), LOG_ONLY}},
         u("无法从 steamcmd 的输出中读出最新版本：steamcmd 的输出里没有应用 2430930 的信息")},
        {"a failure without the block",
         {{u("stdout"), LOG_ONLY}, {u("exit_code"), u("8")}},
         u("steamcmd 退出代码 8")},
    };
    dir.write(paths().server_manifest_file, manifest("11111111"));
    for (const Case& c : cases) {
        install_steamcmd(c.steamcmd);
        const UpdateCheckResult result = check_for_update(paths(), 20s);
        EXPECT_FALSE(result.ok()) << c.name;
        // The installed build is known here and the newest is not; that must not pass for a
        // difference.
        EXPECT_FALSE(result.update_available()) << c.name;
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_EQ(result.installed, u("11111111")) << c.name;
    }
}

// In both cases the fake would go on running until it is ended. What it printed before that still
// counts, so the second case succeeds and gives build 12345678.
TEST_F(UpdateCheck, ASteamcmdThatHangsIsEndedAtTheLimit) {
    struct Case {
        const char* name;
        QMap<QString, QString> steamcmd;
        QString error;
    };
    const Case cases[] = {
        {"hangs before the app's block",
         {{u("stdout"), LOG_ONLY}, {u("linger_ms"), u("-1")}},
         u("steamcmd 在 1.5 秒内未结束")},
        // It sometimes hangs at +quit after printing in full.
        {"hangs after the block", {{u("stdout_file"), app_info_fixture()}, {u("linger_ms"), u("-1")}}, {}},
    };
    // 1500 ms, which the message shows as 1.5 seconds.
    const auto limit = 1500ms;
    for (const Case& c : cases) {
        install_steamcmd(c.steamcmd);
        const auto started = std::chrono::steady_clock::now();
        const UpdateCheckResult result = check_for_update(paths(), limit);
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(result.error, c.error) << c.name;
        EXPECT_EQ(result.newest, c.error.isEmpty() ? u("12345678") : QString()) << c.name;
        // The full limit is waited out even when the app's block was printed early. The second
        // allowed on top covers ending the process.
        EXPECT_GE(took, limit) << c.name;
        EXPECT_LT(took, limit + 1s) << c.name;
    }
}

TEST_F(UpdateCheck, RunsNoSteamcmdWhenTheCheckCannotBeMade) {
    // A cache that cannot be removed: a folder in its place.
    const QString cache = QDir::toNativeSeparators(paths().steamcmd_appinfo_cache);
    // The subfolder keeps the cache folder from being empty, so that neither a file removal nor a
    // plain folder removal can succeed.
    QDir().mkpath(paths().steamcmd_appinfo_cache + u("/kept"));
    install_steamcmd({{u("stdout_file"), app_info_fixture()}});
    UpdateCheckResult result = check_for_update(paths(), 20s);
    EXPECT_TRUE(result.error.startsWith(u("无法删除 steamcmd 缓存 ") + cache + u("：")) &&
                result.error.size() > (u("无法删除 steamcmd 缓存 ") + cache + u("：")).size())
        << result.error.toStdString();
    // Takes the first obstacle away, so that the next check fails over the manifest and not over
    // the cache again.
    QDir(paths().steamcmd_appinfo_cache).removeRecursively();

    // An installed build that cannot be read.
    dir.write(paths().server_manifest_file, "\"AppState\" {");
    result = check_for_update(paths(), 20s);
    EXPECT_TRUE(result.error.startsWith(u("无法读出已安装的版本："))) << result.error.toStdString();
    // Covers both checks above, as the fake was installed once before them.
    EXPECT_TRUE(fake_program_runs(paths().steamcmd_exe).empty());
    // Without this the checks below would stop at the unreadable manifest and not get as far as
    // steamcmd.
    QFile::remove(paths().server_manifest_file);

    // No steamcmd, or a file in its place that is no program.
    remove_fake_program(paths().steamcmd_exe);
    EXPECT_EQ(check_for_update(paths(), 20s).error, u("未找到 steamcmd.exe"));
    dir.write(paths().steamcmd_exe, "not a program");
    result = check_for_update(paths(), 20s);
    EXPECT_TRUE(is_failure_line(result.error, u("无法启动 steamcmd："), u("Permission denied")));
    EXPECT_EQ(result.installed, std::nullopt);
}

}  // namespace
