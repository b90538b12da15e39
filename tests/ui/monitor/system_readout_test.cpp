/*
 * Tests the two monitor readouts on bare labels, without a window. The usage line is tried once
 * with the machine's real figures, where just the format can be checked, and once with a sampler
 * that hands out known figures and one failure. The folder size line is tried without a folder,
 * with an empty one and with a file of known size. Results reach the labels later, so each check
 * waits with the event loop running.
 */
#include "ui/monitor/system_readout.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <stdexcept>

#include "support/temp_app_dir.h"

namespace {

TEST(SystemReadout, ShowsTheRealFiguresInTheLineFormat) {
    QLabel label;
    (new SystemReadout(&label))->update_system_info();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !label.text().isEmpty(); }, 5000));
    static const QRegularExpression FORMAT(QStringLiteral(
        R"(^系统占用 - CPU: \d{1,3}\.\d%  内存: \d{1,3}\.\d% \(\d+\.\d\d (B|KB|MB|GB|TB)/\d+\.\d\d (B|KB|MB|GB|TB)\)$)"));
    EXPECT_TRUE(FORMAT.match(label.text()).hasMatch()) << label.text().toStdString();
}

// Each refresh gets the next figures; the second one fails.
TEST(SystemReadout, KeepsTheLastLineOverAFailedSampleAndGoesOn) {
    // The count is atomic and shared because the sampler may run on another thread, and its own
    // copy of the pointer keeps the count alive as long as the sampler is.
    auto calls = std::make_shared<std::atomic<int>>(0);
    QLabel label;
    auto* readout = new SystemReadout(&label, [calls]() -> SystemUsage {
        const int call = ++*calls;
        if (call == 2) throw std::runtime_error("counters unreadable");
        // The call number serves as the CPU figure, so the line tells which sample it shows: call
        // 3 gives "CPU: 3.0%". 1024 and 2048 bytes become 1.00 KB and 2.00 KB.
        return {static_cast<double>(call), {50.0, 1024, 2048}};
    });
    readout->update_system_info();

    ASSERT_TRUE(QTest::qWaitFor([&] { return *calls >= 1 && !label.text().isEmpty(); }, 5000));
    EXPECT_EQ(label.text(), QStringLiteral("系统占用 - CPU: 1.0%  内存: 50.0% (1.00 KB/2.00 KB)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return *calls >= 2; }, 10000));
    // The count rises before the sampler throws, so the failure gets a moment to reach the label
    // before the line is checked.
    QTest::qWait(100);
    EXPECT_EQ(label.text(), QStringLiteral("系统占用 - CPU: 1.0%  内存: 50.0% (1.00 KB/2.00 KB)"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return label.text().startsWith(QStringLiteral("系统占用 - CPU: 3.0%")); }, 10000));
}

TEST(SteamcmdSizeLine, StaysEmptyWithoutTheFolder) {
    TempAppDir app;
    QLabel label;
    show_steamcmd_size(&label, app.context.paths.steamcmd_path);
    QTest::qWait(200);
    EXPECT_EQ(label.text(), QString());
}

TEST(SteamcmdSizeLine, ShowsTheFolderTotalWhenTheWalkIsDone) {
    struct Case {
        QByteArray content;
        const char* text;
    };
    // An existing but empty folder shows 0.00 B, unlike an absent one, which leaves the line
    // empty. 1536 / 1024 gives 1.50 KB.
    const Case cases[] = {
        {QByteArray(), "steamcmd 文件夹大小: 0.00 B"},
        {QByteArray(1536, 'x'), "steamcmd 文件夹大小: 1.50 KB"},
    };
    for (const auto& c : cases) {
        TempAppDir app;
        // Makes the folder even for the first case, which writes no file into it.
        QDir().mkpath(app.context.paths.steamcmd_path);
        if (!c.content.isEmpty()) app.write(QStringLiteral("steamcmd/steamcmd.exe"), c.content);
        QLabel label;
        show_steamcmd_size(&label, app.context.paths.steamcmd_path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !label.text().isEmpty(); }, 5000));
        EXPECT_EQ(label.text(), QString::fromUtf8(c.text));
    }
}

}  // namespace
