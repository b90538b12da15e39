/*
 * Checks the SteamCMD size line and the system usage line inside the complete main window, started
 * through Program as the application does it. Both labels are looked up by object name on the
 * server tab and fill in after the window is built, so the tests wait with the event loop running.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "ui/main_window.h"
#include "ui/server/server_view.h"
#include "ui/program.h"
#include "ui/server/server_tab.h"
#include "support/temp_app_dir.h"
#include "ui/named_child.h"

namespace {

TEST(ReadoutsInTheWindow, SizeLineAppearsAndTheUsageLineKeepsRefreshing) {
    TempAppDir dir;
    // 2048 bytes divided by 1024 give the 2.00 KB expected below.
    dir.write(QStringLiteral("steamcmd/steamcmd.exe"), QByteArray(2048, 'x'));
    Program program(dir.context, dir.boxes);
    MainWindow& window = program.window();
    window.show();
    QLabel* size_line = named<QLabel>(window.view()->server_tab, "steamcmd_size_label");
    QLabel* usage_line = named<QLabel>(window.view()->server_tab, "system_info_label");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !size_line->text().isEmpty(); }, 5000));
    EXPECT_EQ(size_line->text(), QStringLiteral("steamcmd 文件夹大小: 2.00 KB"));

    // Every refresh writes the line again, so a cleared line fills up again.
    for (int refresh = 0; refresh < 3; ++refresh) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !usage_line->text().isEmpty(); }, 5000)) << refresh;
        EXPECT_TRUE(usage_line->text().startsWith(QStringLiteral("系统占用 - CPU: "))) << refresh;
        usage_line->clear();
    }
}

TEST(ReadoutsInTheWindow, WithoutTheSteamcmdFolderTheSizeLineStaysEmpty) {
    TempAppDir dir;
    Program program(dir.context, dir.boxes);
    MainWindow& window = program.window();
    // An empty label gives no signal to wait for, so a size line that appeared wrongly gets 300 ms
    // to do so.
    QTest::qWait(300);
    EXPECT_EQ(named<QLabel>(window.view()->server_tab, "steamcmd_size_label")->text(), QString());
}

}  // namespace
