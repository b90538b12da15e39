// A server object over a folder of its own: quiet while it is made, then at
// start-up what it finds there and only there.
#include "core/servers/server.h"

#include <gtest/gtest.h>

#include <QDir>

#include "core/config/config_store.h"
#include "core/server/server_supervisor.h"
#include "core/server/steamcmd_lock.h"
#include "support/left_running.h"
#include "support/temp_app_dir.h"

namespace {

const QString SERVER_COPIES =
    QStringLiteral("steamcmd/steamapps/common/ARK Survival Ascended Dedicated Server/ShooterGame/Saved/Config/"
                   "WindowsServer/");

TEST(Server, TwoServersOfOneToolEachKeepToTheirOwnFolderAndSpeakOnlyWhenAsked) {
    TempAppDir dir;
    const QString first = dir.path(QStringLiteral("一号"));
    const QString second = dir.path(QStringLiteral("二号"));
    dir.write(QStringLiteral("一号/utils/config.json"), R"({"session_name": "一号服")");
    dir.write(QStringLiteral("二号/utils/config.json"), R"({"session_name": "二号服"})");
    dir.write(QStringLiteral("二号/utils/Game.ini"), "[/Script/ShooterGame.ShooterGameMode]\nKillXPMultiplier=2\n");
    dir.write(QStringLiteral("二号/") + SERVER_COPIES + QStringLiteral("Game.ini"),
              "[/Script/ShooterGame.ShooterGameMode]\nKillXPMultiplier=3\n");

    LeftRunning running(make_path_table(second).server_exe);
    ASSERT_GT(running.pid(), 0);

    QStringList shown;  // outlives the servers, which log into it
    SteamcmdLock steamcmd;
    Server one(dir.context, make_path_table(first), steamcmd);
    Server two(dir.context, make_path_table(second), steamcmd);
    // Made, with all there is to find in place: not a word yet.
    EXPECT_TRUE(dir.log_lines.isEmpty()) << dir.log_lines.join(u'|').toStdString();
    EXPECT_EQ(two.supervisor().state(), ServerState::Stopped);
    EXPECT_EQ(one.config_store().text(ConfigKey::SessionName), QStringLiteral("QLX"));
    EXPECT_EQ(two.config_store().text(ConfigKey::SessionName), QStringLiteral("二号服"));

    // Their lines reach the tool's log through whatever sink it has by then.
    dir.context.log.attach([&](const QString& line) { shown << line; });
    one.start_watching();
    ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("无法读取配置文件，已使用默认配置：")));
    EXPECT_EQ(one.supervisor().state(), ServerState::Stopped);

    shown.clear();
    two.start_watching();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("检测到正在运行的服务器 (PID: %1)").arg(running.pid()),
                                  QStringLiteral("服务器配置中的 Game.ini 有 1 个配置项与本地副本不同：KillXPMultiplier")}));
    EXPECT_EQ(two.supervisor().state(), ServerState::Running);
    EXPECT_EQ(two.supervisor().server_pid(), running.pid());
    EXPECT_TRUE(dir.log_lines.isEmpty());
}

}  // namespace
