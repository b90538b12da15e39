/*
 * Runs the INI readers and writers on files in a temporary application folder and compares the
 * results byte for byte, along with the returned counts and the log. A typical test writes a
 * working copy under utils, sometimes a server copy too, calls a reader or a save, then reads both
 * files back. The save_all functions return a single number, while the write functions return an
 * IniSaveResult that tells replaced lines, added keys and a server copy error apart, so tests
 * about added keys or the server copy mostly use the latter. Readers and writers work from the
 * same catalogues, one for each kind of file.
 */
#include "core/ini/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/file_size_limit.h"
#include "support/qt_print.h"
#include "support/system_kind.h"
#include "support/temp_app_dir.h"

namespace {

// Both paths are relative to the temporary folder. The log shows them in absolute native form, so
// log checks pass them through native() first.
const QString GAME_INI = QStringLiteral("utils/Game.ini");
const QString USER_INI = QStringLiteral("utils/GameUserSettings.ini");

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Serves both for key lists and for log lines. QStringList compares element by element, so order
// and length count as well as content.
QStringList lines(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts) out << u(t);
    return out;
}

// Looks the key up with constFind because value() would give a default-made IniValue for a missing
// key, and a check against an empty text could then pass without any entry.
bool holds(const IniValueMap& map, const char* key, const IniValue& value) {
    const auto found = map.constFind(u(key));
    return found != map.cend() && *found == value;
}

// Tests that loop over cases make a TempAppDir of their own for each case instead of using the
// fixture's, so that neither files nor log lines of one case reach the next.
class IniFileTest : public ::testing::Test {
protected:
    QString native(const QString& relative) const { return QDir::toNativeSeparators(dir.path(relative)); }
    QByteArray server_game_ini() const { return dir.read(dir.context.paths.game_ini_server_path); }
    QByteArray server_user_ini() const { return dir.read(dir.context.paths.game_user_settings_server_path); }

    // gtest builds a new fixture object for each test, so the log starts empty and can be compared
    // whole, by index or through last().
    TempAppDir dir;
};

// ---- reading ----------------------------------------------------------------

TEST_F(IniFileTest, ReaderTypesValuesAndTakesTheFirstNonEmptyLineOfEachKey) {
    // The breaks are mixed on purpose: LF, CR LF and a lone CR each end a line. KillXPMultiplier
    // has three lines: the empty one is passed over, 2.5 is taken and 9 comes too late. White
    // space around a number is dropped even when it is a tab or U+3000, and digits of another
    // script count, so BossKillXPMultiplier reads as 3.5.
    dir.write(GAME_INI,
              "[/script/shootergame.shootergamemode]\n"
              "KillXPMultiplier=\n"  // empty: passed over
              "KillXPMultiplier=2.5\r\n"
              "KillXPMultiplier=9\r"
              "bDisableFriendlyFire=True\n"
              "bAutoPvETimer = TRUE ; comment stays in the value\n"
              "bPvEAllowTribeWar=false\n"
              "HarvestXPMultiplier=15\n"
              "CraftXPMultiplier=1e-05\n"
              "GenericXPMultiplier=inf\n"
              "SpecialXPMultiplier=yes\n"
              "ExplorerNoteXPMultiplier=  \n"  // two blanks: the empty text
              "  BossKillXPMultiplier =\t٣.٥\u3000\n"
              "[other section]\n"
              "AlphaKillXPMultiplier=3\n"
              "killxpmultiplier=7\n"
              "PvPZoneStructureDamageMultiplier=4\n"
              "TurretDamageMultiplier=1 ; StructureDamageMultiplier=5\n"
              "PerLevelStatsMultiplier_Player=6\n"
              "PerLevelStatsMultiplier_Player[8]=0.5\n"
              "UnknownKey=1\n"
              "CaveKillXPMultiplier=");  // last line, empty, no break
    const IniValueMap map = parse_game_ini(dir.context.paths);

    EXPECT_TRUE(holds(map, "KillXPMultiplier", 2.5));
    EXPECT_TRUE(holds(map, "bDisableFriendlyFire", true));
    // The tail after TRUE keeps the value from being a boolean, so it is kept as text. Only the
    // blank after "=" is dropped, as this option is not a text one.
    EXPECT_TRUE(holds(map, "bAutoPvETimer", u("TRUE ; comment stays in the value")));
    EXPECT_TRUE(holds(map, "bPvEAllowTribeWar", false));
    EXPECT_TRUE(holds(map, "HarvestXPMultiplier", 15.0)) << "a whole number is read as a decimal number";
    EXPECT_TRUE(holds(map, "CraftXPMultiplier", 0.00001));
    EXPECT_TRUE(holds(map, "GenericXPMultiplier", std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(holds(map, "SpecialXPMultiplier", u("yes")));
    EXPECT_TRUE(holds(map, "ExplorerNoteXPMultiplier", QString()));
    EXPECT_TRUE(holds(map, "BossKillXPMultiplier", 3.5));
    EXPECT_TRUE(holds(map, "AlphaKillXPMultiplier", 3.0)) << "INI sections do not matter";
    EXPECT_TRUE(holds(map, "PvPZoneStructureDamageMultiplier", 4.0));
    EXPECT_TRUE(holds(map, "TurretDamageMultiplier", u("1 ; StructureDamageMultiplier=5")));
    EXPECT_TRUE(holds(map, "PerLevelStatsMultiplier_Player[8]", 0.5));
    // Comparing the whole key list also proves which keys are absent. The map sorts by character
    // code, so the keys starting with a small b come last. ExplorerNoteXPMultiplier, with two
    // blanks, has an entry, but CaveKillXPMultiplier, with nothing after "=", has none.
    EXPECT_EQ(
        map.keys(),
        lines({"AlphaKillXPMultiplier", "BossKillXPMultiplier", "CraftXPMultiplier",
               "ExplorerNoteXPMultiplier", "GenericXPMultiplier", "HarvestXPMultiplier", "KillXPMultiplier",
               "PerLevelStatsMultiplier_Player[8]", "PvPZoneStructureDamageMultiplier", "SpecialXPMultiplier",
               "TurretDamageMultiplier", "bAutoPvETimer", "bDisableFriendlyFire", "bPvEAllowTribeWar"}))
        << "no entry for StructureDamageMultiplier, [0], wrong case, unknown keys or empty values";
    EXPECT_TRUE(dir.log_lines.isEmpty());
}

TEST_F(IniFileTest, ReaderOfGameUserSettingsUsesItsOwnCatalogue) {
    // KillXPMultiplier is a Game.ini key, so here it is ignored like an unknown one and two
    // entries remain.
    dir.write(USER_INI,
              "[ServerSettings]\r\nAutoSavePeriodMinutes=30\r\nKillXPMultiplier=2\r\nHarvestAmountMultiplier="
              "3\r\n");
    const IniValueMap map = parse_game_user_settings(dir.context.paths);
    EXPECT_EQ(map.size(), 2);
    EXPECT_TRUE(holds(map, "AutoSavePeriodMinutes", 30.0));
    EXPECT_TRUE(holds(map, "HarvestAmountMultiplier", 3.0));
    EXPECT_TRUE(parse_game_ini(dir.context.paths).isEmpty()) << "Game.ini is missing";
}

TEST_F(IniFileTest, ByteOrderMarkBelongsToTheFirstKey) {
    // U+FEFF is not white space, so it is not trimmed and the first key is no longer
    // KillXPMultiplier. In the literal, the escape \xBF ends only because K is not a hexadecimal
    // digit; a key starting with A to F would need the literal to be split there.
    const QByteArray file = "\xEF\xBB\xBFKillXPMultiplier=2.0\r\nHarvestXPMultiplier=3.0";
    dir.write(GAME_INI, file);
    const IniValueMap map = parse_game_ini(dir.context.paths);
    EXPECT_EQ(map.keys(), lines({"HarvestXPMultiplier"}));

    const IniValueMap values{{u("KillXPMultiplier"), 5.0}, {u("HarvestXPMultiplier"), 6.0}};
    // The result counts replaced lines only. Two values reach the file, but KillXPMultiplier
    // arrives as an added key, so the answer is 1.
    EXPECT_EQ(save_all_game_ini(values, dir.context), 1);
    // Without a line of its own, the changed key is added in its section.
    EXPECT_EQ(dir.read(GAME_INI),
              "\xEF\xBB\xBFKillXPMultiplier=2.0\r\nHarvestXPMultiplier=6.0\r\n"
              "\r\n[/Script/ShooterGame.ShooterGameMode]\r\nKillXPMultiplier=5.0\r\n");
    EXPECT_EQ(server_game_ini(), dir.read(GAME_INI));
}

TEST_F(IniFileTest, UnreadableOrNonUtf8WorkingCopyReadsAsEmpty) {
    // The byte 0xFF cannot occur in UTF-8. One such byte makes the whole file unreadable, so even
    // the sound KillXPMultiplier line gives no entry.
    dir.write(GAME_INI, "KillXPMultiplier=2\n\xFF\n");
    EXPECT_TRUE(parse_game_ini(dir.context.paths).isEmpty());
    dir.write(USER_INI + QStringLiteral("/inside"), "");  // a folder where the file should be
    EXPECT_TRUE(parse_game_user_settings(dir.context.paths).isEmpty());
    EXPECT_TRUE(dir.log_lines.isEmpty());
}

// ---- writing ----------------------------------------------------------------

TEST_F(IniFileTest, GameIniSaveRewritesKeyLinesKeepsTheRestAndCopiesToTheServer) {
    dir.write(GAME_INI,
              "; comment KillXPMultiplier=1\n"
              "[/script/shootergame.shootergamemode]\n"
              "\t  KillXPMultiplier  = 1.0 ; trailing comment\n"
              "killxpmultiplier=9\n"
              "StructureDamageMultiplier=1\n"
              "PvPZoneStructureDamageMultiplier=1\n"
              "PerLevelStatsMultiplier_Player=1\n"
              "PerLevelStatsMultiplier_Player[0]=1\n"
              "PerLevelStatsMultiplier_Player[8]=1\n"
              "bDisableFriendlyFire=True\r\n"
              "\r"
              "[second]\r\n"
              "KillXPMultiplier=\n"
              "Unknown = x\n"
              "MaxStructuresInRange=10500");
    // Keys are matched whole and in exact letter case. PerLevelStatsMultiplier_Player[8] therefore
    // leaves both the bare name and [0] alone, and StructureDamageMultiplier does not touch the
    // longer PvPZoneStructureDamageMultiplier. A null QString is written as nothing after "=".
    const IniValueMap values{
        {u("KillXPMultiplier"), WholeNumber(3)},
        {u("StructureDamageMultiplier"), 2.5},
        {u("PerLevelStatsMultiplier_Player[8]"), 0.00001},
        {u("bDisableFriendlyFire"), u("false")},
        {u("MaxStructuresInRange"), QString()},
        {u("LayEggIntervalMultiplier"), 1.0},  // no line, but the default: not added
    };
    // KillXPMultiplier is replaced on both of its lines, the empty one in [second] included, and
    // four other keys on one line each: 2 + 4 = 6. LayEggIntervalMultiplier adds nothing to the
    // sum.
    EXPECT_EQ(save_all_game_ini(values, dir.context), 6);

    // A replaced line keeps its indentation but loses the blanks before "=" and everything after
    // it, the trailing comment too. The lone CR is an empty line of its own and becomes CR LF. The
    // last line had no break and gains one because it is replaced; an untouched last line would
    // not.
    const QByteArray expected =
        "; comment KillXPMultiplier=1\r\n"
        "[/script/shootergame.shootergamemode]\r\n"
        "\t  KillXPMultiplier=3\r\n"
        "killxpmultiplier=9\r\n"
        "StructureDamageMultiplier=2.5\r\n"
        "PvPZoneStructureDamageMultiplier=1\r\n"
        "PerLevelStatsMultiplier_Player=1\r\n"
        "PerLevelStatsMultiplier_Player[0]=1\r\n"
        "PerLevelStatsMultiplier_Player[8]=1e-05\r\n"
        "bDisableFriendlyFire=false\r\n"
        "\r\n"
        "[second]\r\n"
        "KillXPMultiplier=3\r\n"
        "Unknown = x\r\n"
        "MaxStructuresInRange=\r\n";
    EXPECT_EQ(dir.read(GAME_INI), expected);
    EXPECT_EQ(server_game_ini(), expected);
    // Six is both the number of entries in the map and the number of lines replaced. The first
    // four messages belong to the Game.ini save; the one for GameUserSettings.ini logs only from
    // the update message on.
    EXPECT_EQ(dir.log_lines,
              QStringList({u("开始保存游戏配置..."), u("Game.ini 路径: ") + native(GAME_INI),
                           u("成功读取 Game.ini，准备更新 6 个配置项"), u("尝试写入 Game.ini..."),
                           u("已更新 Game.ini：6 个配置项"), u("已同步到服务器配置目录")}));
}

TEST_F(IniFileTest, NoKeyFoundStillNormalisesLineBreaksAndCopies) {
    dir.write(USER_INI, "[ServerSettings]\nSessionName=服务器\n\nlast line");
    const IniValueMap values{{u("AutoSavePeriodMinutes"), WholeNumber(15)}};
    // Zero here means that no line matched, not that the save failed: the file is still rewritten
    // and copied. Refused and failed saves return 0 too, so only the log tells them apart.
    EXPECT_EQ(save_all_game_user_settings(values, dir.context), 0);
    // The last line is not replaced, so it stays without a break while the other lines change to
    // CR LF.
    const QByteArray expected = "[ServerSettings]\r\nSessionName=服务器\r\n\r\nlast line";
    EXPECT_EQ(dir.read(USER_INI), expected);
    EXPECT_EQ(server_user_ini(), expected);
    EXPECT_EQ(dir.log_lines, lines({"已更新 GameUserSettings.ini：0 个配置项", "已同步到服务器配置目录"}));
}

TEST_F(IniFileTest, KeysAmidWhiteSpaceOfSeveralBytesAndTextOfOtherScripts) {
    // Lone CR line breaks only, and a last line without one.
    dir.write(USER_INI,
              "[服务器]\r"
              "\u3000\u00a0SessionName\u2003 =旧名字 ; 注释\r"  // white space of two and three bytes
              "名字=SessionName\r"                              // the key after another line's "="
              "\u200bSessionName=x\r"                           // U+200B is not white space
              "\u00a0服务器键\u3000=1\r"                        // a key in Chinese
              "\u3000\r"
              "MaxPlayers=70");
    // White space is judged by character, not by byte: U+00A0 takes two bytes in UTF-8, U+2003 and
    // U+3000 three. The kind before a key is kept as indentation, the kind between key and "=" is
    // dropped. U+200B becomes part of the key instead, so that line does not match SessionName.
    const IniValueMap values{
        {u("SessionName"), u("新名字")}, {u("服务器键"), WholeNumber(2)}, {u("MaxPlayers"), WholeNumber(10)}};
    // The three are the indented SessionName line, the Chinese key and MaxPlayers. SessionName as
    // the value of another line is not counted.
    EXPECT_EQ(save_all_game_user_settings(values, dir.context), 3);
    const QByteArray expected =
        "[服务器]\r\n"
        "\u3000\u00a0SessionName=新名字\r\n"
        "名字=SessionName\r\n"
        "\u200bSessionName=x\r\n"
        "\u00a0服务器键=2\r\n"
        "\u3000\r\n"
        "MaxPlayers=10\r\n";
    EXPECT_EQ(dir.read(USER_INI), expected);
    EXPECT_EQ(server_user_ini(), expected);
}

// A line break in a value would end the key's line and make the rest a line
// of its own, a section header or another key perhaps: the save is refused
// whole, whichever writer it reaches, and both copies stay as they were.
TEST_F(IniFileTest, AValueWithALineBreakIsRefusedAndNoFileChanges) {
    const QByteArray file = "[s]\r\nKillXPMultiplier=1.0\r\nOther=1\r\n";
    // The three texts put the break in the middle, at the end and at the start, as CR LF, LF and a
    // lone CR. A check that trimmed the value first, or looked for LF only, would let one of them
    // through.
    for (const char* pasted : {"5\r\n[X]\nfoo=bar", "5\n", "\r5"}) {
        TempAppDir case_dir;
        case_dir.write(GAME_INI, file);
        case_dir.write(case_dir.context.paths.game_ini_server_path, file);
        IniValueMap values;
        values.insert(u("KillXPMultiplier"), u(pasted));
        // A sound value beside the bad one: it must not be written either, which shows that the
        // refusal covers the whole save.
        values.insert(u("HarvestXPMultiplier"), 2.0);
        EXPECT_EQ(save_all_game_ini(values, case_dir.context), 0) << pasted;
        EXPECT_EQ(case_dir.read(GAME_INI), file) << pasted;
        EXPECT_EQ(case_dir.read(case_dir.context.paths.game_ini_server_path), file) << pasted;
        // The usual opening messages of a Game.ini save are absent, so the values are checked
        // before anything else is done or logged.
        EXPECT_EQ(case_dir.log_lines, lines({"保存 Game.ini 失败：KillXPMultiplier 的值包含换行"})) << pasted;

        // This writer does not go through the working copy and needs the same refusal. It reports
        // it in server_copy_error, where save_all_game_ini returns 0.
        const IniSaveResult again = write_values_to_server_copy(IniFileKind::GameIni, values,
                                                                case_dir.context.paths, case_dir.context.log);
        EXPECT_TRUE(again.server_copy_error.has_value()) << pasted;
        EXPECT_EQ(case_dir.read(case_dir.context.paths.game_ini_server_path), file) << pasted;
    }
}

// A text option's value is everything after "=", as typed: spaces, "=", ";",
// quotes and text that reads as a number or a boolean stay what they are, and
// a save writes the file back byte for byte.
TEST_F(IniFileTest, TextValuesAreReadAndWrittenBackExactly) {
    // In the file, the \\n of this literal is a backslash followed by the letter n, not a line
    // break, so the value is allowed. The blank, tab and blank before CR LF belong to the message
    // and must survive. XPMultiplier is already in the written form 2.0, so rewriting it changes
    // nothing.
    const QByteArray file =
        "[ServerSettings]\r\nXPMultiplier=2.0\r\n"
        "[MessageOfTheDay]\r\nMessage=  欢迎! a=b; \"引号\" \\n 第二行\t \r\n";
    dir.write(USER_INI, file);
    const IniValueMap read = parse_game_user_settings(dir.context.paths);
    EXPECT_TRUE(holds(read, "Message", u("  欢迎! a=b; \"引号\" \\n 第二行\t ")));
    EXPECT_EQ(save_all_game_user_settings(read, dir.context), 2);
    EXPECT_EQ(dir.read(USER_INI), file);

    // Each of these would change if it were typed like other options: 1.50 would come back as 1.5,
    // True as true, and the single blank would be trimmed away.
    for (const char* message : {"1.50", "True", " "}) {
        TempAppDir case_dir;
        case_dir.write(USER_INI, "[MessageOfTheDay]\r\nMessage=x\r\n");
        IniValueMap values;
        values.insert(u("Message"), u(message));
        save_all_game_user_settings(values, case_dir.context);
        EXPECT_EQ(case_dir.read(USER_INI), QByteArray("[MessageOfTheDay]\r\nMessage=") + message + "\r\n");
        EXPECT_TRUE(holds(parse_game_user_settings(case_dir.context.paths), "Message", u(message))) << message;
    }
}

// Each cell of a per-stat table is a key of its own, index and all.
TEST_F(IniFileTest, StatTableKeysAreReadAndWrittenOneByOne) {
    const QByteArray file =
        "[/script/shootergame.shootergamemode]\r\n"
        "PerLevelStatsMultiplier_Player[1]=2.0\r\n"
        "PerLevelStatsMultiplier_Player[10]=3.0\r\n"
        "PerLevelStatsMultiplier_Player=9\r\n"
        "PerLevelStatsMultiplier_DinoTamed_Add[8]=0.14\r\n";
    dir.write(GAME_INI, file);
    const IniValueMap read = parse_game_ini(dir.context.paths);
    EXPECT_TRUE(holds(read, "PerLevelStatsMultiplier_Player[1]", 2.0));
    EXPECT_TRUE(holds(read, "PerLevelStatsMultiplier_Player[10]", 3.0));
    // The bare name, without an index, is neither taken for [0] nor read at all.
    EXPECT_FALSE(read.contains(u("PerLevelStatsMultiplier_Player[0]")));
    EXPECT_TRUE(holds(read, "PerLevelStatsMultiplier_DinoTamed_Add[8]", 0.14));
    // Four key lines, but three keys were read; the bare PerLevelStatsMultiplier_Player=9 is not
    // among the values and stays as it is.
    EXPECT_EQ(save_all_game_ini(read, dir.context), 3);
    EXPECT_EQ(dir.read(GAME_INI), file);

    IniValueMap changed = read;
    changed.insert(u("PerLevelStatsMultiplier_Player[11]"), 1.5);
    // [11] is a new key although [1] and [10] have lines, as the index is part of the name. It
    // goes under the existing header, which is found although it is written in small letters, so
    // no second section appears.
    EXPECT_EQ(write_game_ini(changed, dir.context.paths, dir.context.log).added, 1);
    EXPECT_EQ(dir.read(GAME_INI), file + "PerLevelStatsMultiplier_Player[11]=1.5\r\n");
}

// Every key of GameUserSettings.ini at its catalogue default, as a tab hands
// them to its writer, with `changed` set otherwise.
IniValueMap user_settings_with(std::initializer_list<std::pair<const char*, IniValue>> changed) {
    IniValueMap values;
    // With the defaults in the map, a save meets two cases: a default whose key has a line is
    // written there, while a default without a line must not be added.
    for (const auto& section : game_user_settings_catalogue())
        for (const auto& option : section.options) values.insert(option.key, option.default_value);
    // Runs after the defaults are in, because insert replaces the value of a key already present.
    for (const auto& [key, value] : changed) values.insert(u(key), value);
    return values;
}

// ---- adding keys --------------------------------------------------------------

// A message typed into a file without one is added in its own section.
TEST_F(IniFileTest, ANewMessageOfTheDayIsAddedInItsSection) {
    dir.write(USER_INI, "[ServerSettings]\r\nXPMultiplier=1\r\n");
    const IniSaveResult result = write_game_user_settings(
        user_settings_with({{"Message", u("今晚八点维护")}}), dir.context.paths, dir.context.log);
    EXPECT_EQ(result.added, 1);
    // XPMultiplier=1 turns into 1.0 although its value did not change: the key has a line, so it
    // is rewritten in the written form of the default. The new section is set off by a blank line.
    EXPECT_EQ(dir.read(USER_INI),
              "[ServerSettings]\r\nXPMultiplier=1.0\r\n\r\n[MessageOfTheDay]\r\nMessage=今晚八点维护\r\n");
}


TEST_F(IniFileTest, ChangedKeysTheWorkingCopyLacksAreAddedToTheirSections) {
    // MaxPlayers is given last, yet its section is created first when both are missing, and
    // XPMultiplier comes before TamingSpeedMultiplier. So neither the order of this list nor the
    // sorted order of the map decides where additions go.
    const IniValueMap changed = user_settings_with(
        {{"XPMultiplier", 2.0}, {"TamingSpeedMultiplier", 3.0}, {"MaxPlayers", WholeNumber(10)}});
    // The after text is expected of both copies: no server copy exists beforehand, so it is
    // created with the working copy's new bytes.
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;
        IniValueMap values;
        int added;
    };
    // In the first case the last line of [ServerSettings] that is not blank is ;note, so both keys
    // go after it and before the blank line; MaxPlayers follows Other=1 in the same way, giving
    // three additions. In the third case MaxPlayers= has a line, though an empty one, so it is
    // replaced and only two keys are added.
    const Case cases[] = {
        {"after the last line of each section, blank lines staying between sections",
         "[ServerSettings]\r\nServerPVE=False\r\n;note\r\n\r\n"
         "[/Script/Engine.GameSession]\r\nOther=1\r\n\r\n",
         "[ServerSettings]\r\nServerPVE=false\r\n;note\r\n"
         "XPMultiplier=2.0\r\nTamingSpeedMultiplier=3.0\r\n\r\n"
         "[/Script/Engine.GameSession]\r\nOther=1\r\nMaxPlayers=10\r\n\r\n",
         changed, 3},
        {"sections created at the end, after a blank line, in the order of their first keys",
         "[SessionSettings]\r\nSessionName=x",
         "[SessionSettings]\r\nSessionName=x\r\n\r\n[/Script/Engine.GameSession]\r\nMaxPlayers=10\r\n\r\n"
         "[ServerSettings]\r\nXPMultiplier=2.0\r\nTamingSpeedMultiplier=3.0\r\n",
         changed, 3},
        {"the first of two headers, matched in any letter case, white space and byte-order mark aside",
         "\xEF\xBB\xBF [serversettings]\t\n"
         "[/script/engine.gamesession]\nMaxPlayers=\n[ServerSettings]\nA=1\n",
         "\xEF\xBB\xBF [serversettings]\t\r\nXPMultiplier=2.0\r\nTamingSpeedMultiplier=3.0\r\n"
         "[/script/engine.gamesession]\r\nMaxPlayers=10\r\n[ServerSettings]\r\nA=1\r\n",
         changed, 2},
        {"a key with a line anywhere is replaced, not added",
         "[Other]\r\nXPMultiplier=1\r\n[ServerSettings]\r\n",
         "[Other]\r\nXPMultiplier=2.0\r\n[ServerSettings]\r\n", user_settings_with({{"XPMultiplier", 2.0}}),
         0},
        {"an empty file", "", "[ServerSettings]\r\nXPMultiplier=2.0\r\n",
         user_settings_with({{"XPMultiplier", 2.0}}), 1},
        {"values that are the defaults in other spellings, or blank, are not added", "[ServerSettings]\r\n",
         "[ServerSettings]\r\n",
         user_settings_with({{"XPMultiplier", WholeNumber(1)},
                             {"ServerPVE", u("False")},
                             {"DifficultyOffset", u("0.20")},
                             {"MaxPlayers", u(" ")}}),
         0},
    };
    for (const Case& c : cases) {
        TempAppDir case_dir;
        case_dir.write(USER_INI, c.before);
        const IniSaveResult result =
            write_game_user_settings(c.values, case_dir.context.paths, case_dir.context.log);
        EXPECT_EQ(case_dir.read(USER_INI), c.after) << c.name;
        EXPECT_EQ(case_dir.read(case_dir.context.paths.game_user_settings_server_path), c.after) << c.name;
        // The last case expects 0 because a value is compared with its default by meaning, not by
        // spelling: the whole number 1 equals 1.0, False equals false and 0.20 equals 0.2. A blank
        // value is not added either.
        EXPECT_EQ(result.added, c.added) << c.name;
    }
}

TEST_F(IniFileTest, AddedKeysAreCountedAndLoggedApart) {
    dir.write(USER_INI, "[ServerSettings]\nXPMultiplier=1\n");
    const IniSaveResult result = write_game_user_settings(
        user_settings_with({{"XPMultiplier", 2.0}, {"ServerPVE", true}}), dir.context.paths, dir.context.log);
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(result.added, 1);
    // XPMultiplier has a line and counts as updated; ServerPVE has none and counts as added. The
    // part about added keys appears in the message only when there are some.
    EXPECT_EQ(dir.log_lines,
              lines({"已更新 GameUserSettings.ini：1 个配置项，新增 1 个配置项", "已同步到服务器配置目录"}));
}

// ---- the server copy ----------------------------------------------------------

TEST_F(IniFileTest, ServerCopyIsEditedInItsOwnLineBreaksAndKeepsEveryOtherByte) {
    const IniValueMap values = user_settings_with(
        {{"XPMultiplier", 3.0}, {"TamingSpeedMultiplier", 2.0}, {"MaxPlayers", WholeNumber(10)}});
    // Here before and after describe the server copy. The working copy is the same small file in
    // each case.
    struct Case {
        const char* name;
        QByteArray before;
        QByteArray after;
    };
    // Added lines take the line break the server copy uses, while existing breaks stay, as with
    // the single CR LF line among LF lines in the first case. A last line without a break gets one
    // only when lines are added after it. This differs from the working copy, where each break
    // becomes CR LF and a replaced last line gains one.
    const Case cases[] = {
        {"LF, lines of the server and the operator, a last line without a break",
         "[ServerSettings]\nRCONEnabled=True\nServerAdminPassword=geheim\r\nXPMultiplier=1.5\n\n"
         "[/Script/Engine.GameSession]\nMaxPlayers=70\n\n[SessionSettings]\nSessionName=服务器 ",
         "[ServerSettings]\nRCONEnabled=True\nServerAdminPassword=geheim\r\nXPMultiplier=3.0\n"
         "TamingSpeedMultiplier=2.0\n\n[/Script/Engine.GameSession]\nMaxPlayers=10\n\n[SessionSettings]\n"
         "SessionName=服务器 "},
        {"CR LF, a section created", "[ServerSettings]\r\nRCONEnabled=True\r\n",
         "[ServerSettings]\r\nRCONEnabled=True\r\nXPMultiplier=3.0\r\nTamingSpeedMultiplier=2.0\r\n\r\n"
         "[/Script/Engine.GameSession]\r\nMaxPlayers=10\r\n"},
        {"LF, additions after a last line without a break", "[ServerSettings]\nRCONEnabled=True",
         "[ServerSettings]\nRCONEnabled=True\nXPMultiplier=3.0\nTamingSpeedMultiplier=2.0\n\n"
         "[/Script/Engine.GameSession]\nMaxPlayers=10\n"},
        {"a replaced last line keeps having no break",
         "[ServerSettings]\nTamingSpeedMultiplier=1\nXPMultiplier=1\n"
         "[/Script/Engine.GameSession]\nMaxPlayers=70",
         "[ServerSettings]\nTamingSpeedMultiplier=2.0\nXPMultiplier=3.0\n"
         "[/Script/Engine.GameSession]\nMaxPlayers=10"},
    };
    for (const Case& c : cases) {
        TempAppDir case_dir;
        case_dir.write(USER_INI, "[ServerSettings]\r\nXPMultiplier=1\r\n");
        case_dir.write(case_dir.context.paths.game_user_settings_server_path, c.before);
        const IniSaveResult result =
            write_game_user_settings(values, case_dir.context.paths, case_dir.context.log);
        // The working copy has a line for XPMultiplier only, so one line is replaced and two keys
        // are added. The last case replaces three lines in the server copy and adds none, yet the
        // result stays 1 and 2.
        EXPECT_EQ(result.count, 1) << c.name << ": the working copy's counts";
        EXPECT_EQ(result.added, 2) << c.name;
        EXPECT_FALSE(result.server_copy_error) << c.name;
        EXPECT_EQ(case_dir.read(case_dir.context.paths.game_user_settings_server_path), c.after) << c.name;
        EXPECT_EQ(QDir(case_dir.context.paths.server_config_dir).entryList(QDir::Files),
                  QStringList{QStringLiteral("GameUserSettings.ini")})
            << "no temporary file stays behind";
    }
}

TEST_F(IniFileTest, ServerCopyThatIsNotUtf8IsLeftAsItIsAndReported) {
    dir.write(GAME_INI, "[/Script/ShooterGame.ShooterGameMode]\nKillXPMultiplier=1\n");
    const QByteArray server = "[/Script/ShooterGame.ShooterGameMode]\nKillXPMultiplier=1\n\xFF\n";
    dir.write(dir.context.paths.game_ini_server_path, server);
    // The two copies fail apart from each other: the working copy is saved and counted, and the
    // bad server copy only sets server_copy_error. It is not overwritten with the working copy's
    // bytes, as that would lose the lines the server has of its own.
    const IniSaveResult result =
        write_game_ini({{u("KillXPMultiplier"), 2.0}}, dir.context.paths, dir.context.log);
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(result.server_copy_error, u("文件不是有效的 UTF-8 文本"));
    EXPECT_EQ(server_game_ini(), server);
    EXPECT_EQ(dir.read(GAME_INI), "[/Script/ShooterGame.ShooterGameMode]\r\nKillXPMultiplier=2.0\r\n");
    EXPECT_EQ(dir.log_lines.last(), u("同步到服务器目录失败：文件不是有效的 UTF-8 文本"));
}

TEST_F(IniFileTest, SavedValuesAreWrittenIntoTheServerCopyAgain) {
    dir.write(USER_INI, "[ServerSettings]\r\nXPMultiplier=1\r\n");
    const IniValueMap values = user_settings_with({{"XPMultiplier", 3.0}, {"MaxPlayers", WholeNumber(10)}});
    // Called three times with the same values, so only the state of the server copy differs
    // between the calls.
    const auto write_again = [&] {
        return write_values_to_server_copy(IniFileKind::GameUserSettings, values, dir.context.paths,
                                           dir.context.log);
    };

    // No server copy yet: it becomes the working copy as a save writes it.
    IniSaveResult result = write_again();
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(result.added, 1);
    EXPECT_FALSE(result.server_copy_error);
    EXPECT_EQ(
        server_user_ini(),
        "[ServerSettings]\r\nXPMultiplier=3.0\r\n\r\n[/Script/Engine.GameSession]\r\nMaxPlayers=10\r\n");
    EXPECT_EQ(dir.read(USER_INI), "[ServerSettings]\r\nXPMultiplier=1\r\n")
        << "the working copy stays as it is";

    // The server has rewritten its copy on its way out.
    dir.write(dir.context.paths.game_user_settings_server_path,
              "[ServerSettings]\nXPMultiplier=1.000000\nServerPassword=x\n[/Script/Engine.GameSession]\n");
    // With a server copy in place, that file is edited rather than replaced by the working copy:
    // ServerPassword stays, the breaks stay LF, and MaxPlayers goes under the header already
    // there.
    result = write_again();
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(server_user_ini(),
              "[ServerSettings]\nXPMultiplier=3.0\nServerPassword=x\n"
              "[/Script/Engine.GameSession]\nMaxPlayers=10\n");

    // A server copy that cannot be read stays as it is.
    dir.write(dir.context.paths.game_user_settings_server_path, "\xC0\x80");
    result = write_again();
    // C0 80 is an overlong form of the null character, which strict UTF-8 decoding rejects.
    EXPECT_EQ(result.server_copy_error, u("文件不是有效的 UTF-8 文本"));
    EXPECT_EQ(server_user_ini(), "\xC0\x80");
    // This writer logs only the outcome for the server copy. The counts it returns do not appear
    // in a message.
    EXPECT_EQ(dir.log_lines, lines({"已同步到服务器配置目录", "已同步到服务器配置目录",
                                    "同步到服务器目录失败：文件不是有效的 UTF-8 文本"}));
}

TEST_F(IniFileTest, MissingWorkingCopyTouchesNothing) {
    dir.write(dir.context.paths.game_ini_server_path, "server");
    const IniValueMap values{{u("KillXPMultiplier"), 2.0}};
    EXPECT_EQ(save_all_game_ini(values, dir.context), 0);
    // KillXPMultiplier is not a GameUserSettings.ini key, but that does not matter here: the
    // missing file ends the save first.
    EXPECT_EQ(save_all_game_user_settings(values, dir.context), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.path(GAME_INI)));
    EXPECT_FALSE(QFileInfo::exists(dir.path(USER_INI)));
    EXPECT_EQ(server_game_ini(), "server");
    EXPECT_EQ(dir.log_lines, QStringList({u("开始保存游戏配置..."), u("Game.ini 路径: ") + native(GAME_INI),
                                          u("错误：找不到 Game.ini 文件：") + native(GAME_INI),
                                          u("错误：找不到 GameUserSettings.ini 文件：") + native(USER_INI)}));
}

TEST_F(IniFileTest, NonUtf8WorkingCopyIsAReadFailureAndStaysAsItWas) {
    const QByteArray file = "KillXPMultiplier=1\n\xC0\x80\n";
    dir.write(GAME_INI, file);
    dir.write(USER_INI, file);
    EXPECT_EQ(save_all_game_ini({{u("KillXPMultiplier"), 2.0}}, dir.context), 0);
    EXPECT_EQ(save_all_game_user_settings({{u("KillXPMultiplier"), 2.0}}, dir.context), 0);
    EXPECT_EQ(dir.read(GAME_INI), file);
    EXPECT_EQ(dir.read(USER_INI), file);
    // The server folder does not exist yet and must not appear, as a working copy that cannot be
    // decoded stops the save before the server side is touched.
    EXPECT_FALSE(QFileInfo::exists(dir.context.paths.server_config_dir));
    // Leaves out the two opening messages, which only the Game.ini save writes.
    EXPECT_EQ(dir.log_lines.mid(2), lines({"读取 Game.ini 失败：文件不是有效的 UTF-8 文本",
                                           "读取 GameUserSettings.ini 失败：文件不是有效的 UTF-8 文本"}));
}

TEST_F(IniFileTest, WriteFailingPartWayLeavesTheOldContentWhole) {
    if (!FileSizeLimit::supported()) GTEST_SKIP() << "no way to make a write fail part-way on this system";
    const QByteArray file = "KillXPMultiplier=1\n";
    dir.write(GAME_INI, file);
    dir.write(USER_INI, file);
    // The value of 20000 digits makes the new file larger than the limit of 4096 bytes set below,
    // so the write starts and then breaks off.
    const IniValueMap values{{u("KillXPMultiplier"), QString(20000, QLatin1Char('9'))}};
    {
        // The block ends the limit before the checks run, so that it affects the two saves alone.
        const FileSizeLimit limit(4096);
        EXPECT_EQ(save_all_game_ini(values, dir.context), 0);
        EXPECT_EQ(save_all_game_user_settings(values, dir.context), 0);
    }
    EXPECT_EQ(dir.read(GAME_INI), file);
    EXPECT_EQ(dir.read(USER_INI), file);
    EXPECT_EQ(QDir(dir.context.paths.utils_dir).entryList(QDir::Files),
              QStringList({QStringLiteral("Game.ini"), QStringLiteral("GameUserSettings.ini")}))
        << "no temporary file stays behind";
    EXPECT_FALSE(QFileInfo::exists(dir.context.paths.server_config_dir));
    // The Game.ini save logs the kind of error on a line of its own; the GameUserSettings.ini save
    // gives only the system's message.
    EXPECT_EQ(dir.log_lines.mid(2), lines({"成功读取 Game.ini，准备更新 1 个配置项", "尝试写入 Game.ini...",
                                           "写入 Game.ini 失败：File too large", "错误类型: DiskFull",
                                           "写入 GameUserSettings.ini 失败：File too large"}));
}

// The server copy is read and rewritten while the working copy is written:
// none of that may reach the server copy or the log when the working copy fails.
TEST_F(IniFileTest, WorkingCopyThatCannotBeWrittenLeavesAnExistingServerCopyAlone) {
    if (!FileSizeLimit::supported()) GTEST_SKIP() << "no way to make a write fail part-way on this system";
    const QByteArray file = "KillXPMultiplier=1\n";
    dir.write(GAME_INI, file);
    dir.write(dir.context.paths.game_ini_server_path, file);
    {
        const FileSizeLimit limit(4096);
        // The long value pushes the new bytes of both copies over the limit, not only those of the
        // working copy.
        EXPECT_EQ(save_all_game_ini({{u("KillXPMultiplier"), QString(20000, QLatin1Char('9'))}}, dir.context), 0);
    }
    EXPECT_EQ(dir.read(GAME_INI), file);
    EXPECT_EQ(server_game_ini(), file);
    EXPECT_EQ(QDir(dir.context.paths.server_config_dir).entryList(QDir::Files), QStringList{u("Game.ini")});
    // As the working copy's failure is the last message, nothing about the server copy was logged
    // after it.
    EXPECT_EQ(dir.log_lines.last(), u("错误类型: DiskFull"));
}

// The server copy's new bytes are written beside it while the working copy is
// written; when the working copy then fails, they are dropped.
TEST_F(IniFileTest, AServerCopyWrittenBesideItselfIsDroppedWhenTheWorkingCopyFails) {
    if (!FileSizeLimit::supported()) GTEST_SKIP() << "no way to make a write fail part-way on this system";
    const QByteArray server = "KillXPMultiplier=1\n";
    // The working copy has 19 + 8000 + 1 = 8020 bytes and exceeds the limit of 4096, while the
    // server copy's new content, one short line, fits. Only the working copy's write can fail, so
    // a finished server file is there to be dropped.
    const QByteArray working = server + QByteArray(8000, ';') + '\n';
    dir.write(GAME_INI, working);
    dir.write(dir.context.paths.game_ini_server_path, server);
    {
        const FileSizeLimit limit(4096);
        EXPECT_EQ(save_all_game_ini({{u("KillXPMultiplier"), 2.0}}, dir.context), 0);
    }
    EXPECT_EQ(dir.read(GAME_INI), working);
    EXPECT_EQ(server_game_ini(), server);
    EXPECT_EQ(QDir(dir.context.paths.server_config_dir).entryList(QDir::Files), QStringList{u("Game.ini")});
    EXPECT_EQ(QDir(dir.context.paths.utils_dir).entryList(QDir::Files), QStringList{u("Game.ini")});
    EXPECT_EQ(dir.log_lines.last(), u("错误类型: DiskFull"));
}

// A server copy that is the working copy through a link is edited after the
// working copy is written, so it ends as a save of the working copy alone would leave it.
TEST_F(IniFileTest, ServerCopyLinkedToTheWorkingCopyIsEditedAfterIt) {
    if (on_windows()) GTEST_SKIP() << "symbolic links need rights a Windows test does not have";
    dir.write(GAME_INI, "[/Script/ShooterGame.ShooterGameMode]\nKillXPMultiplier=1\n");
    // The link needs its folder to exist, and no save has created it yet.
    QDir().mkpath(dir.context.paths.server_config_dir);
    ASSERT_TRUE(QFile::link(dir.path(GAME_INI), dir.context.paths.game_ini_server_path));
    const IniSaveResult result =
        write_game_ini({{u("KillXPMultiplier"), 2.0}}, dir.context.paths, dir.context.log);
    EXPECT_EQ(result.count, 1);
    EXPECT_FALSE(result.server_copy_error);
    // The CR LF breaks show the order. A server copy is edited in its own breaks, so content read
    // before the working copy was saved would have brought the LF breaks back.
    EXPECT_EQ(dir.read(GAME_INI), "[/Script/ShooterGame.ShooterGameMode]\r\nKillXPMultiplier=2.0\r\n");
    // Putting a new file in place of the link would give the same bytes but cut the tie between
    // the two copies.
    EXPECT_TRUE(QFileInfo(dir.context.paths.game_ini_server_path).isSymLink());
}

TEST_F(IniFileTest, ServerConfigurationFolderIsCreatedWithItsParents) {
    dir.write(GAME_INI, "KillXPMultiplier=1\n");
    ASSERT_FALSE(QFileInfo::exists(dir.path(QStringLiteral("steamcmd"))));
    EXPECT_EQ(save_all_game_ini({{u("KillXPMultiplier"), 2.0}}, dir.context), 1);
    // The file has no section header at all: a key line is found and replaced wherever it stands.
    EXPECT_EQ(server_game_ini(), "KillXPMultiplier=2.0\r\n");
}

TEST_F(IniFileTest, ServerFolderThatCannotBeCreatedIsASaveFailure) {
    dir.write(GAME_INI, "KillXPMultiplier=1\n");
    dir.write(USER_INI, "AutoSavePeriodMinutes=1\n");
    // The server's folder lies below this path, so a plain file here keeps its parents from being
    // created.
    dir.write(QStringLiteral("steamcmd/steamapps"), "a file where a folder should be");
    // Zero although the working copy was rewritten: failing to create the folder fails the save as
    // a whole. A server file that cannot be replaced is milder and leaves the count standing.
    EXPECT_EQ(save_all_game_ini({{u("KillXPMultiplier"), 2.0}}, dir.context), 0);
    EXPECT_EQ(save_all_game_user_settings({{u("AutoSavePeriodMinutes"), WholeNumber(5)}}, dir.context), 0);
    EXPECT_EQ(dir.read(GAME_INI), "KillXPMultiplier=2.0\r\n") << "the working copy stays rewritten";
    EXPECT_EQ(dir.read(USER_INI), "AutoSavePeriodMinutes=5\r\n");
    // Six messages come from the Game.ini save, at indexes 0 to 5, and two from the
    // GameUserSettings.ini save, at 6 and 7.
    ASSERT_EQ(dir.log_lines.size(), 8);
    EXPECT_EQ(dir.log_lines[4], u("已更新 Game.ini：1 个配置项"));
    EXPECT_TRUE(is_failure_line(dir.log_lines[5], u("保存 Game.ini 失败："), u("Not a directory")));
    EXPECT_EQ(dir.log_lines[6], u("已更新 GameUserSettings.ini：1 个配置项"));
    EXPECT_TRUE(is_failure_line(dir.log_lines[7], u("保存 GameUserSettings.ini 失败："), u("Not a directory")));
}

TEST_F(IniFileTest, FailedCopyToTheServerIsLoggedAndTheCountStands) {
    dir.write(USER_INI, "AutoSavePeriodMinutes=1\nAutoSavePeriodMinutes=2\n");
    // A server copy that cannot be replaced: a folder stands in its place.
    dir.write(dir.context.paths.game_user_settings_server_path + QStringLiteral("/inside"), "kept");
    // The key stands on two lines and both are replaced, hence 2. The failed server copy does not
    // lower the count, as the working copy was saved.
    EXPECT_EQ(save_all_game_user_settings({{u("AutoSavePeriodMinutes"), WholeNumber(20)}}, dir.context), 2);
    EXPECT_EQ(dir.read(USER_INI), "AutoSavePeriodMinutes=20\r\nAutoSavePeriodMinutes=20\r\n");
    EXPECT_EQ(dir.read(dir.context.paths.game_user_settings_server_path + QStringLiteral("/inside")), "kept");
    ASSERT_EQ(dir.log_lines.size(), 2);
    EXPECT_EQ(dir.log_lines[0], u("已更新 GameUserSettings.ini：2 个配置项"));
    EXPECT_TRUE(is_failure_line(dir.log_lines[1], u("同步到服务器目录失败："), u("Is a directory")));
}

TEST_F(IniFileTest, WhatTheReaderReadsTheWriterWritesBackUnchanged) {
    const QByteArray file =
        "[ServerSettings]\r\nDifficultyOffset=0.2\r\nServerPVE=False\r\nMaxPlayers=70\r\nXPMultiplier=1e-"
        "05\r\n";
    dir.write(USER_INI, file);
    const IniValueMap read = parse_game_user_settings(dir.context.paths);
    EXPECT_EQ(save_all_game_user_settings(read, dir.context), 4);
    // The values are unchanged, but their spelling may not be: False is read as a boolean and
    // written as false, and 70 is read as a decimal number and written as 70.0. A WholeNumber
    // would be written without the ".0".
    EXPECT_EQ(dir.read(USER_INI),
              "[ServerSettings]\r\nDifficultyOffset=0.2\r\nServerPVE=false\r\nMaxPlayers=70."
              "0\r\nXPMultiplier=1e-05\r\n");
}

}  // namespace
