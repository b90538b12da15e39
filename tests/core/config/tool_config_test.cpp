/*
 * Drives saving and loading of the tool's settings against a temporary application folder, and
 * compares the resulting bytes, texts and notices with exact expectations. The lower half of that
 * path is save_config, load_config and read_config_file, which turn a ConfigTexts into JSON bytes
 * and back. ConfigStore sits above it and remembers what loading found: an unreadable file, a
 * password that would not open, the sealed form of an unchanged password. Those memories decide
 * what the next save writes, backs up or reports, so the order of set_text and save within a test
 * matters.
 */
#include "core/config/tool_config.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "core/config/config_store.h"
#include "platform/data_protection.h"
#include "support/golden_config.h"
#include "support/qt_print.h"
#include "support/temp_app_dir.h"

namespace {

using Kind = Notice::Kind;

// The session name carries the characters that JSON must escape: quotes, a backslash, a tab, a
// newline and the control character 1. The port is deliberately no number, since the file layer
// stores texts as they are and leaves their meaning to the settings.
ConfigTexts sample_config() {
    ConfigTexts c;
    c.set(ConfigKey::SessionName, QStringLiteral("方舟 \"一号\"\\服\t\n\x01"));
    c.set(ConfigKey::Port, QStringLiteral("abc"));
    c.set(ConfigKey::Mods, QStringLiteral("12345,22333"));
    return c;
}

TEST(ToolConfig, SavedFileHasTheExactForm) {
    TempAppDir dir;
    // Writing a placeholder creates the utils folder. Saving does not create it, so without this
    // line the save would fail.
    dir.write(QStringLiteral("utils/.keep"), "");
    EXPECT_EQ(save_config(sample_config(), dir.context.paths.config_file),
              (Notice{Kind::Information, QStringLiteral("提示"), QStringLiteral("配置已保存")}));

    const QByteArray expected =
        "{\r\n"
        "    \"map\": \"TheIsland_WP\",\r\n"
        "    \"session_name\": \"\xE6\x96\xB9\xE8\x88\x9F \\\"\xE4\xB8\x80\xE5\x8F\xB7\\\"\\\\\xE6\x9C\x8D\\t\\n\\u0001\",\r\n"
        "    \"port\": \"abc\",\r\n"
        "    \"query_port\": \"8888\",\r\n"
        "    \"rcon_port\": \"9999\",\r\n"
        "    \"server_password\": \"\",\r\n"
        "    \"admin_password\": \"\",\r\n"
        "    \"max_players\": \"70\",\r\n"
        "    \"mods\": \"12345,22333\",\r\n"
        + CONFIG_JSON_DEFAULT_TAIL;
    EXPECT_EQ(dir.read(QStringLiteral("utils/config.json")), expected);
    EXPECT_EQ(load_config(dir.context.paths.config_file), sample_config());
}

// "mods" stays what a previous version reads; the list follows it only
// when it tells more, so a file of that version is written as it was.
TEST(ToolConfig, TheModListFollowsModsOnlyWhenItTellsMore) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/.keep"), "");
    const QByteArray head =
        "{\r\n"
        "    \"map\": \"TheIsland_WP\",\r\n"
        "    \"session_name\": \"QLX\",\r\n"
        "    \"port\": \"7777\",\r\n"
        "    \"query_port\": \"8888\",\r\n"
        "    \"rcon_port\": \"9999\",\r\n"
        "    \"server_password\": \"\",\r\n"
        "    \"admin_password\": \"\",\r\n"
        "    \"max_players\": \"70\",\r\n";
    // After the ID come two flags: the first is false for a mod that is switched off, the second
    // is true for a passive one. Thus 12345 is off, 67890 is on and passive, and 935708 has
    // neither mark.
    const ModList list = {{QStringLiteral("935708")},
                          {QStringLiteral("12345"), false},
                          {QStringLiteral("67890"), true, true}};
    // The first list needs both lines: "mods" drops the mod that is off, giving 935708,67890,
    // while "mod_list" keeps all three with their marks. In the second list both mods are plain,
    // "mods" already says everything, and no "mod_list" line is expected.
    const std::pair<ModList, QByteArray> cases[] = {
        {list,
         "    \"mods\": \"935708,67890\",\r\n"
         "    \"mod_list\": \"935708,12345:off,67890:passive\",\r\n"},
        {{list[0], {QStringLiteral("67890")}}, "    \"mods\": \"935708,67890\",\r\n"},
    };
    // Both cases save to the same path, so the second also shows that the "mod_list" line of the
    // first does not survive an overwrite.
    for (const auto& [mods, lines] : cases) {
        ConfigTexts texts;
        store_mod_list(texts, mods);
        ASSERT_EQ(save_config(texts, dir.context.paths.config_file).kind, Kind::Information);
        EXPECT_EQ(dir.read(QStringLiteral("utils/config.json")), head + lines + CONFIG_JSON_DEFAULT_TAIL);
        const ConfigTexts loaded = load_config(dir.context.paths.config_file);
        EXPECT_EQ(loaded, texts);
        // The parsed list must equal the stored one, whichever of the two keys it came from;
        // otherwise a save and reload would lose the off or passive marks.
        EXPECT_EQ(ServerSettings(loaded).mod_list, mods);
    }
}

// Sealing happens on the way to disk and is undone on the way back: the texts in memory hold the
// plain password on both sides, and the file holds the "sealed:" form.
TEST(ToolConfig, PasswordsAreSealedAndReadBack) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/.keep"), "");
    ConfigTexts c;
    c.set(ConfigKey::ServerPassword, QStringLiteral("进入密码"));
    c.set(ConfigKey::AdminPassword, QStringLiteral("admin secret"));
    save_config(c, dir.context.paths.config_file);
    const QByteArray file = dir.read(QStringLiteral("utils/config.json"));
    EXPECT_FALSE(file.contains("admin secret"));
    EXPECT_FALSE(file.contains("进入密码"));
    EXPECT_TRUE(file.contains("\"admin_password\": \"sealed:"));
    EXPECT_EQ(load_config(dir.context.paths.config_file), c);
}

// The "sealed:" prefix decides how a password is read. Text without it is taken literally, so a
// password typed into the file by hand works. Text with it that cannot be opened becomes empty, so
// the sealed text itself is not used as a password.
TEST(ToolConfig, PlainPasswordsLoadAsTheyAreAndForeignSealedOnesLoadEmpty) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"),
              "{\"server_password\": \"plain\", \"admin_password\": \"sealed:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\"}");
    const ConfigTexts c = load_config(dir.context.paths.config_file);
    EXPECT_EQ(c[ConfigKey::ServerPassword], QStringLiteral("plain"));
    EXPECT_EQ(c[ConfigKey::AdminPassword], QString());
}

// Values that are not strings become their JSON text: 7777 gives "7777", null gives "null" and an
// array gives its compact form without spaces. Of the two "map" members the later wins, and the
// unknown "extra" leaves no trace in the result.
TEST(ToolConfig, TakesTheMembersOfTheFilesObjectAsTheyAre) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"),
              "{\"map\": \"Ragnarok_WP\", \"port\": 7777, \"extra\": [1, true], \"map\": \"Aberration_WP\", "
              "\"max_players\": null, \"mods\": 1.5, \"session_name\": [1, true]}");
    ConfigTexts expected;
    expected.set(ConfigKey::Map, QStringLiteral("Aberration_WP"));
    expected.set(ConfigKey::Port, QStringLiteral("7777"));
    expected.set(ConfigKey::MaxPlayers, QStringLiteral("null"));
    expected.set(ConfigKey::Mods, QStringLiteral("1.5"));
    expected.set(ConfigKey::SessionName, QStringLiteral("[1,true]"));
    EXPECT_EQ(load_config(dir.context.paths.config_file), expected);
}

TEST(ToolConfig, AnUnusableFileGivesTheDefaultsWithTheReasonAndIsLeftAlone) {
    // Each of these must fail as a whole: "truncated" and "trailing comma" hold a readable map
    // name, yet the texts must equal the plain defaults, with nothing taken over from the part
    // before the fault.
    const std::pair<const char*, QByteArray> cases[] = {
        {"trailing comma", "{\"map\": \"X\",}"},
        {"truncated", "{\"map\": \"X\""},
        {"not UTF-8", "{\"map\": \"\xFF\xFE\"}"},
        {"not an object", "[\"map\"]"},
        {"a string", "\"map\""},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases) {
        TempAppDir dir;
        dir.write(QStringLiteral("utils/config.json"), bytes);
        const LoadedConfig loaded = read_config_file(dir.context.paths.config_file);
        EXPECT_EQ(loaded.texts, ConfigTexts()) << name;
        EXPECT_FALSE(loaded.unusable_reason.isEmpty()) << name;
        // Reading must not repair or replace the file, because its bytes are what the operator
        // needs to recover the settings.
        EXPECT_EQ(dir.read(QStringLiteral("utils/config.json")), bytes) << name;
    }
    TempAppDir dir;
    // A first start has no file yet, so the defaults come without a reason. A caller can thus tell
    // "nothing there" from "there but unreadable" by whether the reason is empty.
    EXPECT_EQ(read_config_file(dir.context.paths.config_file).unusable_reason, QString()) << "missing is no fault";
    EXPECT_EQ(load_config(dir.context.paths.config_file), ConfigTexts()) << "missing";
    // mkpath turns the config path itself into a folder: something exists there but cannot be read
    // as a file, so a reason is due, unlike in the missing case just before.
    QDir().mkpath(dir.context.paths.config_file);
    EXPECT_EQ(read_config_file(dir.context.paths.config_file).texts, ConfigTexts()) << "a folder";
    EXPECT_FALSE(read_config_file(dir.context.paths.config_file).unusable_reason.isEmpty()) << "a folder";
}

// Some Windows editors put the three bytes EF BB BF before UTF-8 text. They have to be skipped
// before parsing, since JSON does not begin with them.
TEST(ToolConfig, AByteOrderMarkIsAccepted) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"), "\xEF\xBB\xBF{\"map\": \"Ragnarok_WP\"}");
    const LoadedConfig loaded = read_config_file(dir.context.paths.config_file);
    EXPECT_EQ(loaded.unusable_reason, QString());
    EXPECT_EQ(loaded.texts[ConfigKey::Map], QStringLiteral("Ragnarok_WP"));
}

// The operator's file is not silently lost to the defaults: start-up says
// why, and the next save keeps the old file beside the new one.
TEST(ConfigStore, AnUnusableFileIsReportedAndKeptAsABackupAtTheNextSave) {
    TempAppDir dir;
    const QByteArray broken = "{\"map\": \"Ragnarok_WP\", \"session_name\": \"我的服\",}";
    dir.write(QStringLiteral("utils/config.json"), broken);
    // A backup is already in place, so the save has to replace it; a plain rename or copy that
    // refuses an existing target would fail here.
    dir.write(QStringLiteral("utils/config.json.bak"), "an older backup");
    ConfigStore store(dir.context.paths.config_file);
    ASSERT_EQ(store.load_problems().size(), 1);
    EXPECT_TRUE(store.load_problems()[0].startsWith(QStringLiteral("无法读取配置文件，已使用默认配置：JSON 格式错误")))
        << store.load_problems()[0].toStdString();

    EXPECT_EQ(store.save(dir.context.log).text, QStringLiteral("配置已保存"));
    EXPECT_EQ(dir.log_lines, QStringList{QStringLiteral("原配置文件已备份为 config.json.bak")});
    EXPECT_EQ(dir.read(QStringLiteral("utils/config.json.bak")), broken);
    // The store started from the defaults because nothing could be read, and that is what the new
    // file holds. The operator's own values live on in the backup alone.
    EXPECT_EQ(load_config(dir.context.paths.config_file), ConfigTexts());

    // Only the file that could not be read is kept.
    store.save(dir.context.log);
    // The first save left a readable file, so the second makes no backup. If it did, the good file
    // would overwrite the broken one in config.json.bak and the operator's text would be gone.
    EXPECT_EQ(dir.log_lines.size(), 1);
    EXPECT_EQ(dir.read(QStringLiteral("utils/config.json.bak")), broken);
}

// A refused save writes nothing and says why, for the box.
TEST(ConfigStore, ARefusedSaveWritesNothingAndNamesTheReason) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/.keep"), "");
    ConfigStore store(dir.context.paths.config_file);
    // One bad entry refuses the whole list: 04:00 is fine, 25:00 is past the last hour, and the
    // message names just the latter. The check comes before any writing, hence no file afterwards.
    store.set_text(ConfigKey::RestartTimes, QStringLiteral("04:00,25:00"));
    EXPECT_EQ(store.save(dir.context.log),
              (Notice{Kind::Error, QStringLiteral("错误"),
                      QStringLiteral("保存配置失败：计划重启时间 \"25:00\" 无效，请使用 HH:MM 格式（例如 04:00），多个时间用逗号分隔")}));
    EXPECT_FALSE(QFile::exists(dir.context.paths.config_file));

    // The unreadable file cannot be kept aside: it is not replaced either.
    const QByteArray broken = "{\"map\": ";
    dir.write(QStringLiteral("utils/config.json"), broken);
    // Writing a file below config.json.bak makes that name a non-empty folder, so the backup
    // cannot take its place. The backup precedes the replacement, and its failure must stop the
    // save while the broken file is still there.
    dir.write(QStringLiteral("utils/config.json.bak/blocked"), "");  // the backup's place is a folder
    ConfigStore unreadable(dir.context.paths.config_file);
    const Notice refused = unreadable.save(dir.context.log);
    EXPECT_EQ(refused.kind, Kind::Error);
    EXPECT_EQ(refused.title, QStringLiteral("错误"));
    EXPECT_TRUE(refused.text.startsWith(QStringLiteral("保存配置失败：无法备份原配置文件："))) << refused.text.toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("utils/config.json")), broken);
    EXPECT_TRUE(dir.log_lines.isEmpty());
    // The store hands the refusal back as a Notice and shows no box itself; displaying it is the
    // caller's part.
    EXPECT_TRUE(dir.boxes.shown.empty());
}

TEST(ConfigStore, APasswordThatCannotBeUnsealedIsReportedUntilSaved) {
    TempAppDir dir;
    dir.write(QStringLiteral("utils/config.json"),
              "{\"server_password\": \"sealed:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\", \"admin_password\": \"ok\"}");
    ConfigStore store(dir.context.paths.config_file);
    // Just the server password is reported. The admin password "ok" has no sealed prefix and loads
    // as plain text.
    EXPECT_EQ(store.load_problems(),
              QStringList{QStringLiteral("服务器密码无法解密（可能来自其他 Windows 账户或电脑），请重新输入并保存配置")});
    EXPECT_EQ(store.unsealed_passwords_left_empty(), QStringList{QStringLiteral("服务器密码")});
    store.set_text(ConfigKey::ServerPassword, QStringLiteral("new"));
    EXPECT_TRUE(store.unsealed_passwords_left_empty().isEmpty());
    // Emptying the field again and saving is a deliberate choice of no password. The report must
    // not come back merely because the text is empty, as it was after the failed unsealing.
    store.set_text(ConfigKey::ServerPassword, QString());
    store.save(dir.context.log);
    EXPECT_TRUE(store.unsealed_passwords_left_empty().isEmpty());
}

TEST(ToolConfig, SaveWithoutUtilsFolderFailsAndCreatesNothing) {
    TempAppDir dir;
    const Notice outcome = save_config(ConfigTexts(), dir.context.paths.config_file);
    EXPECT_EQ(outcome.kind, Kind::Error);
    EXPECT_EQ(outcome.title, QStringLiteral("错误"));
    EXPECT_TRUE(outcome.text.startsWith(QStringLiteral("保存配置失败：")));
    // The text must be longer than its fixed prefix, so that a cause follows it. The wording of
    // that cause is left open.
    EXPECT_GT(outcome.text.size(), QStringLiteral("保存配置失败：").size());
    EXPECT_FALSE(QDir(dir.context.paths.utils_dir).exists());
}

TEST(ToolConfig, FailedSaveLeavesTheOldFileWhole) {
    TempAppDir dir;
    // A folder with something in it stands where the file should go, so the final replacement
    // fails even though utils exists. The folder must still be there afterwards.
    dir.write(QStringLiteral("utils/config.json/blocked"), "");  // the target is a folder
    EXPECT_EQ(save_config(ConfigTexts(), dir.context.paths.config_file).kind, Kind::Error);
    EXPECT_TRUE(QDir(dir.context.paths.config_file).exists());
}

// Accepted are whole numbers up to 86400, the seconds of one day. The cases walk both edges: 86400
// is kept while 86401 gives 120, and 0 and -3 give 120 rather than no wait. The stored text stays
// free; the limits apply when settings() interprets it.
TEST(ConfigStore, StopWaitsAreWholeSecondsWithTheirDefaultsForAnythingElse) {
    TempAppDir dir;
    ConfigStore store(dir.context.paths.config_file);
    EXPECT_EQ(store.settings().save_wait, std::chrono::seconds(120));
    EXPECT_EQ(store.settings().exit_wait, std::chrono::seconds(120));
    const std::pair<const char*, int> cases[] = {
        {"5", 5}, {"600", 600}, {"86400", 86400}, {"", 120}, {"0", 120}, {"-3", 120}, {"86401", 120}, {"1.5", 120}, {"abc", 120},
    };
    for (const auto& [text, seconds] : cases) {
        // Both keys get the same text, which shows that they follow one rule. Setting the text is
        // enough for settings() to reflect it, without a save.
        store.set_text(ConfigKey::SaveWaitSeconds, QString::fromLatin1(text));
        store.set_text(ConfigKey::ExitWaitSeconds, QString::fromLatin1(text));
        EXPECT_EQ(store.settings().save_wait, std::chrono::seconds(seconds)) << text;
        EXPECT_EQ(store.settings().exit_wait, std::chrono::seconds(seconds)) << text;
    }
}

// config.json as the tool writes it, with what a hand may have put in it:
// texts that no field could show, a switch that is neither "true" nor
// "false", a number in words, and sealed passwords. A save that changed
// nothing writes it back byte for byte, and again on the next save.
TEST(ConfigStore, AnUnchangedSaveWritesAHandEditedFileBackByteForByte) {
    TempAppDir dir;
    // The sealed texts are made at run time because they have to open on the machine and account
    // running the test; a fixed one would load as empty.
    const QByteArray sealed_admin = QByteArray::fromStdString(platform::seal("admin secret").sealed);
    const QByteArray sealed_webhook =
        QByteArray::fromStdString(platform::seal("https://discord.com/api/webhooks/1/key").sealed);
    ASSERT_TRUE(sealed_admin.startsWith("sealed:"));
    const QByteArray file =
        "{\r\n"
        "    \"map\": \"\xE4\xBB\x99\xE5\xA2\x83 (Ragnarok_WP)\",\r\n"
        "    \"session_name\": \" \\\"\xE4\xB8\x80\xE5\x8F\xB7\\\" \\u0001\",\r\n"
        "    \"port\": \"abc\",\r\n"
        "    \"query_port\": \"07777\",\r\n"
        "    \"rcon_port\": \"\",\r\n"
        "    \"server_password\": \"\",\r\n"
        "    \"admin_password\": \"" + sealed_admin + "\",\r\n"
        "    \"max_players\": \"null\",\r\n"
        "    \"mods\": \" 1, 2 \",\r\n"
        "    \"auto_restart_on_crash\": \"tru\",\r\n"
        "    \"save_wait_seconds\": \" 30 \",\r\n"
        "    \"exit_wait_seconds\": \"abc\",\r\n"
        "    \"restart_times\": \"16:30, 4:00\",\r\n"
        "    \"restart_reminder_minutes\": \"1,15\",\r\n"
        "    \"restart_reminder_text\": \"\",\r\n"
        "    \"auto_update_on_restart\": \"yes\",\r\n"
        "    \"auto_check_updates\": \"TRUE\",\r\n"
        "    \"update_check_interval_minutes\": \"060\",\r\n"
        "    \"auto_update_when_found\": \"false\",\r\n"
        "    \"backup_keep_count\": \"20\",\r\n"
        "    \"backup_interval_hours\": \"6\",\r\n"
        "    \"backup_before_update\": \"true\",\r\n"
        "    \"backup_before_restart\": \"false\",\r\n"
        "    \"cluster_id\": \"\",\r\n"
        "    \"cluster_dir\": \"relative\\\\cluster\",\r\n"
        "    \"steamcmd_download_url\": \"ftp://mirror/steamcmd.zip\",\r\n"
        "    \"ready_wait_minutes\": \"30\",\r\n"
        "    \"exclusive_join\": \"false\",\r\n"
        "    \"notify_webhook_url\": \"" + sealed_webhook + "\",\r\n"
        "    \"notify_server_ready\": \"true\",\r\n"
        "    \"notify_server_stopped\": \"true\",\r\n"
        "    \"notify_server_crashed\": \"true\",\r\n"
        "    \"notify_auto_restart\": \"true\",\r\n"
        "    \"notify_update_done\": \"true\",\r\n"
        "    \"notify_update_or_backup_failed\": \"true\",\r\n"
        "    \"notify_restart_reminder\": \"true\",\r\n"
        "    \"notify_players\": \"false\",\r\n"
        "    \"auto_start_server\": \"false\"\r\n"
        "}";
    dir.write(QStringLiteral("utils/config.json"), file);
    ConfigStore store(dir.context.paths.config_file);
    // Odd values such as port "abc" or the switch "tru" are no load problems. They stay as texts,
    // which is what lets the save below return them unchanged.
    ASSERT_TRUE(store.load_problems().isEmpty());
    EXPECT_EQ(store.text(ConfigKey::AdminPassword), QStringLiteral("admin secret"));
    // The second round starts from what the first save left in the store, so a sealed form that
    // was forgotten or renewed after one save would show up here.
    for (int save = 1; save <= 2; ++save) {
        EXPECT_EQ(store.save(dir.context.log).text, QStringLiteral("配置已保存"));
        EXPECT_EQ(dir.read(QStringLiteral("utils/config.json")), file) << "save " << save;
    }

    // A password that changes is sealed anew; one that changes back is too.
    store.set_text(ConfigKey::AdminPassword, QStringLiteral("other"));
    store.set_text(ConfigKey::AdminPassword, QStringLiteral("admin secret"));
    store.save(dir.context.log);
    const QByteArray resealed = dir.read(QStringLiteral("utils/config.json"));
    // Sealing the same password again gives different bytes, so the old text's absence proves a
    // new sealing. The webhook was not touched and keeps its exact bytes, which is why each
    // secret's sealed form has to be remembered separately.
    EXPECT_FALSE(resealed.contains(sealed_admin));
    EXPECT_TRUE(resealed.contains(sealed_webhook));
    EXPECT_EQ(load_config(dir.context.paths.config_file)[ConfigKey::AdminPassword], QStringLiteral("admin secret"));
}

}  // namespace
