// The server's lists of players (admins, whitelist) as the tool reads,
// checks and writes them: every byte the operator wrote stays, and only
// lines that hold a player ID and nothing else count as IDs.
#include "core/server/player_id_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "support/file_size_limit.h"
#include "support/qt_print.h"
#include "support/temp_app_dir.h"
#include "support/unreadable_file.h"

namespace {

const QString ID_A = QStringLiteral("0002a1b2c3d4e5f60718293a4b5c6d7e");
const QString ID_B = QStringLiteral("ABCDEF0123456789ABCDEF0123456789");
const QString ID_C = QStringLiteral("9f8E7d6C5b4A39281706f5e4d3c2b1a0");

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

struct ListFile {
    TempAppDir dir;
    // Below the server's install, which does not exist yet.
    QString path = dir.context.paths.whitelist_file;

    void write(const QByteArray& bytes) const { dir.write(path, bytes); }
    QByteArray read() const { return dir.read(path); }
};

TEST(PlayerIdList, LinesHoldOneIdWithANoteOrNothing) {
    const struct {
        QString text;
        QStringList ids;
        int bad_line;
    } cases[] = {
        {ID_A, {ID_A}, 0},
        {ID_B, {ID_B}, 0},
        {ID_C + u(" # 老王的号"), {ID_C}, 0},
        {ID_A + u("#note"), {ID_A}, 0},
        {u(" \t") + ID_A + u("\t "), {ID_A}, 0},
        {u("# 只有备注"), {}, 0},
        {u("   # indented comment"), {}, 0},
        {QString(), {}, 0},
        {u(" \t "), {}, 0},
        {ID_A + u("\n\n") + ID_B + u("\n"), {ID_A, ID_B}, 0},
        {ID_A + u("\n") + ID_A.toUpper(), {ID_A, ID_A.toUpper()}, 0},
        // One character short or over, or not hexadecimal.
        {ID_A.chopped(1), {}, 1},
        {ID_A + u("0"), {}, 1},
        {ID_A.chopped(1) + u("g"), {}, 1},
        {u("0x") + ID_A.chopped(2), {}, 1},
        // Nothing but the ID before the note: what else stands there would be
        // part of a command or of what the server looks for.
        {ID_A + u(" ") + ID_B, {}, 1},
        {ID_A + u(";DoExit"), {}, 1},
        {ID_A + u("\x01"), {}, 1},
        {ID_A + u("\u3000# full-width space"), {}, 1},
        {ID_A.left(16) + u(" ") + ID_A.mid(16), {}, 1},
        {u("０００２") + ID_A.mid(4), {}, 1},  // full-width digits
        {u("note without a mark"), {}, 1},
        // Lines are counted from 1, blank lines and comments among them, at
        // every kind of line break.
        {ID_A + u("\n\n# c\n") + ID_B + u("\nbad\n") + ID_C, {ID_A, ID_B}, 5},
        {ID_A + u("\r\nbad"), {ID_A}, 2},
        {ID_A + u("\r\rbad"), {ID_A}, 3},
        {u("\n\n\nbad"), {}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const PlayerIdLines lines = player_id_lines(c.text);
        EXPECT_EQ(lines.bad_line, c.bad_line);
        EXPECT_EQ(lines.ids, c.ids);
        const auto problem = player_id_text_problem(c.text);
        EXPECT_EQ(problem.value_or(QString()),
                  c.bad_line ? u("无效的玩家ID：第 ") + QString::number(c.bad_line) + u(" 行") : QString());
    }
}

// Read for the editor and written back unchanged, a file keeps every byte:
// notes, comments, blank lines, its line breaks, a byte-order mark, a last
// line with a break or without one.
TEST(PlayerIdList, AFileReadAndSavedUnchangedKeepsEveryByte) {
    const QByteArray a = ID_A.toUtf8();
    const QByteArray b = ID_B.toUtf8();
    const struct {
        QByteArray bytes;
        QString text;  // as the editor gets it
    } cases[] = {
        {"# 管理员\r\n" + a + " # 老王\u00A0（主号）\r\n\r\n  \t\r\n" + b + "#x\r\n",
         u("# 管理员\n") + ID_A + u(" # 老王\u00A0（主号）\n\n  \t\n") + ID_B + u("#x\n")},
        {a + "\n# last line without a break", ID_A + u("\n# last line without a break")},
        {"\xEF\xBB\xBF" + a + "\r\n", ID_A + u("\n")},
        {a, ID_A},
        {"", QString()},
        {"\r\n\r\n", u("\n\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        ListFile file;
        file.write(c.bytes);
        const PlayerIdListRead read = read_player_id_list(file.path);
        ASSERT_FALSE(read.error) << read.error->toStdString();
        EXPECT_EQ(read.text, c.text);
        const PlayerIdListSave saved = save_player_id_list(file.path, read.text);
        ASSERT_FALSE(saved.error) << saved.error->toStdString();
        EXPECT_EQ(file.read(), c.bytes);
        EXPECT_TRUE(saved.added.isEmpty());
        EXPECT_TRUE(saved.removed.isEmpty());
    }
}

// A second byte-order mark is no line break and no blank: it stays at the
// start of the first line, which therefore holds no ID, and is written back.
TEST(PlayerIdList, ASecondByteOrderMarkIsPartOfTheFirstLine) {
    const QByteArray bytes = "\xEF\xBB\xBF\xEF\xBB\xBF" + ID_A.toUtf8() + "\r\n" + ID_B.toUtf8() + "\r\n";
    ListFile file;
    file.write(bytes);
    const PlayerIdListRead read = read_player_id_list(file.path);
    ASSERT_FALSE(read.error);
    EXPECT_EQ(read.text, QChar(0xFEFF) + ID_A + u("\n") + ID_B + u("\n"));
    EXPECT_EQ(player_id_text_problem(read.text), u("无效的玩家ID：第 1 行"));
    EXPECT_EQ(player_id_list_bytes(read.text, bytes), bytes);
}

// Edited lines end as the file's lines do: its first line break decides; a
// file without one, and a new file, get the server's own CR LF.
TEST(PlayerIdList, EditedLinesEndAsTheFileTheyReplaceEnds) {
    const QString text = ID_A + u("\n# 新\n") + ID_B;
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", ID_A.toUtf8() + "\r\n# 新\r\n" + ID_B.toUtf8()},
        {"# one line", ID_A.toUtf8() + "\r\n# 新\r\n" + ID_B.toUtf8()},
        {"# a\nb\r\n", ID_A.toUtf8() + "\n# 新\n" + ID_B.toUtf8()},
        {"# a\r\nb\n", ID_A.toUtf8() + "\r\n# 新\r\n" + ID_B.toUtf8()},
        {"\xEF\xBB\xBF\n", "\xEF\xBB\xBF" + ID_A.toUtf8() + "\n# 新\n" + ID_B.toUtf8()},
    };
    for (const auto& [old_bytes, expected] : cases) {
        SCOPED_TRACE(old_bytes.toStdString());
        EXPECT_EQ(player_id_list_bytes(text, old_bytes), expected);
    }
    // Breaks typed or pasted in any form count as line breaks.
    EXPECT_EQ(player_id_list_bytes(u("a\r\nb\rc\n"), "x\n"), QByteArray("a\nb\nc\n"));
}

TEST(PlayerIdList, AMissingFileReadsAsEmptyAndItsSaveCreatesItsFolder) {
    ListFile file;
    const PlayerIdListRead read = read_player_id_list(file.path);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(read.text, QString());

    const PlayerIdListSave saved = save_player_id_list(file.path, ID_A + u("\n") + ID_B);
    ASSERT_FALSE(saved.error) << saved.error->toStdString();
    EXPECT_EQ(file.read(), ID_A.toUtf8() + "\r\n" + ID_B.toUtf8());
    EXPECT_EQ(saved.added, (QStringList{ID_A, ID_B}));
    EXPECT_TRUE(saved.removed.isEmpty());
}

// Against the file as it was, in any letter case, each ID once; a line of
// the old file that was not good names nobody.
TEST(PlayerIdList, ASaveTellsTheIdsGainedAndLost) {
    ListFile file;
    file.write((ID_A + u("\r\n") + ID_B.toLower() + u(" # 改写大小写\r\n") + ID_C.chopped(1) + u("x\r\n") +
                ID_C + u(" ;x\r\n"))
                   .toUtf8());
    const QString d = QStringLiteral("dddddddddddddddddddddddddddddddd");
    const PlayerIdListSave saved =
        save_player_id_list(file.path, ID_B + u("\n") + d + u("\n") + d.toUpper() + u(" # again\n") + ID_C);
    ASSERT_FALSE(saved.error) << saved.error->toStdString();
    EXPECT_EQ(saved.added, (QStringList{d, ID_C}));
    EXPECT_EQ(saved.removed, QStringList{ID_A});
    EXPECT_EQ(
        whitelist_change_commands(saved),
        (QStringList{u("cheat AllowPlayerToJoinNoCheck ") + d, u("cheat AllowPlayerToJoinNoCheck ") + ID_C,
                     u("cheat DisallowPlayerToJoinNoCheck ") + ID_A}));
    // Only an ID becomes a command, whatever a change holds.
    PlayerIdListSave forged;
    forged.added = QStringList{ID_A + u(";DoExit"), u("x")};
    forged.removed = QStringList{ID_B + u("\nDoExit")};
    EXPECT_TRUE(whitelist_change_commands(forged).isEmpty());
}

// What the operator typed is refused before anything is written, and a file
// the tool cannot read whole is never replaced by what it could not see.
TEST(PlayerIdList, ABadTextOrAFileThatCannotBeReadLeavesTheFileAsItWas) {
    ListFile file;
    const QByteArray old_bytes = ID_A.toUtf8() + "\r\n";
    file.write(old_bytes);
    PlayerIdListSave saved = save_player_id_list(file.path, ID_B + u("\n") + ID_C + u(" x"));
    EXPECT_EQ(saved.error.value_or(QString()), u("无效的玩家ID：第 2 行"));
    EXPECT_EQ(file.read(), old_bytes);

    const QByteArray not_utf8 = ID_A.toUtf8() + " # \xC0\x80\r\n";
    file.write(not_utf8);
    EXPECT_EQ(read_player_id_list(file.path).error.value_or(QString()), u("文件不是有效的 UTF-8 文本"));
    saved = save_player_id_list(file.path, ID_B);
    EXPECT_EQ(saved.error.value_or(QString()), u("文件不是有效的 UTF-8 文本"));
    EXPECT_EQ(file.read(), not_utf8);

    file.write(old_bytes);
    {
        UnreadableFile locked(file.path);
        EXPECT_TRUE(read_player_id_list(file.path).error.has_value());
        saved = save_player_id_list(file.path, ID_B);
        EXPECT_TRUE(saved.error.has_value());
    }
    EXPECT_EQ(file.read(), old_bytes);
    EXPECT_TRUE(saved.added.isEmpty());
}

TEST(PlayerIdList, AWriteThatFailsLeavesTheOldFileWhole) {
    ListFile file;
    const QByteArray old_bytes = "# kept\r\n" + ID_A.toUtf8() + "\r\n";
    file.write(old_bytes);
    const QString folder = QFileInfo(file.path).path();

    // A folder in the file's place is refused, and stays.
    ListFile taken;
    taken.dir.write(taken.path + u("/inside"), "kept");
    const PlayerIdListSave refused = save_player_id_list(taken.path, ID_B);
    EXPECT_TRUE(refused.error.has_value());
    EXPECT_EQ(taken.dir.read(taken.path + u("/inside")), "kept");

    if (!FileSizeLimit::supported()) GTEST_SKIP() << "no way to make a write fail part-way on this system";
    QString text;
    for (int i = 0; i < 400; ++i) text += ID_B + u(" # 第二个列表里的一位玩家\n");
    PlayerIdListSave saved;
    {
        const FileSizeLimit limit(4096);
        saved = save_player_id_list(file.path, text);
    }
    EXPECT_EQ(saved.error.value_or(QString()), u("File too large"));
    EXPECT_EQ(file.read(), old_bytes);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(file.path).fileName()})
        << "no temporary file stays behind";
    EXPECT_TRUE(saved.added.isEmpty());
}

// An editor's changes to what it read, made to the file as it is at the
// save: what someone else (by hand, or the server adding to its whitelist)
// changed meanwhile stays. Where both sides changed one ID's line, the
// choice decides; without one, the file's line stands and the ID is named.
TEST(PlayerIdList, AnEditIsMergedIntoAFileChangedMeanwhile) {
    const QString a = ID_A, b = ID_B, c = ID_C;
    const QString d = QStringLiteral("dddddddddddddddddddddddddddddddd");
    const QString n = u("\n");
    const struct {
        const char* name;
        QString loaded, edited, current;
        QString with_edited, with_file;  // the merge as each choice settles it
        QStringList conflicts;
    } cases[] = {
        {"added on both sides, the file's first",
         a,
         a + n + c,
         a + n + b,
         a + n + b + n + c,
         a + n + b + n + c,
         {}},
        {"each after its own line",
         a + n + d + n,
         a + n + c + n + d + n,
         a + n + b + n + d + n,
         a + n + b + n + c + n + d + n,
         a + n + b + n + c + n + d + n,
         {}},
        {"a comment comes with its line",
         u("# 名单\n") + a,
         u("# 名单\n") + a + u("\n# 新朋友\n") + c,
         u("# 名单\n") + a + n + b,
         u("# 名单\n") + a + n + b + u("\n# 新朋友\n") + c,
         u("# 名单\n") + a + n + b + u("\n# 新朋友\n") + c,
         {}},
        {"taken out here, added there", a + n + d, d, a + n + d + n + b, d + n + b, d + n + b, {}},
        {"taken out there, left here", a + n + d, a + n + d + n + c, a, a + n + c, a + n + c, {}},
        {"taken out on both sides", a + n + d, a, a, a, a, {}},
        {"the same line added on both sides", a, a + n + b, a + n + b, a + n + b, a + n + b, {}},
        {"a note changed here",
         a + u(" # x\n") + d,
         a + u(" # y\n") + d,
         a + u(" # x\n") + d + n + b,
         a + u(" # y\n") + d + n + b,
         a + u(" # y\n") + d + n + b,
         {}},
        {"nothing changed here", a, a, a + n + b, a + n + b, a + n + b, {}},
        {"nobody else wrote: as typed, order and all",
         a + n + b,
         b + n + a,
         a + n + b,
         b + n + a,
         b + n + a,
         {}},
        {"one ID's note changed on both sides",
         a + u(" # x"),
         a + u(" # 我的"),
         a.toUpper() + u(" # 他的"),
         a + u(" # 我的"),
         a.toUpper() + u(" # 他的"),
         {a}},
        {"changed here, taken out there",
         a + u(" # x\n") + d,
         a + u(" # 我的\n") + d,
         d,
         a + u(" # 我的\n") + d,
         d,
         {a}},
        {"taken out here, changed there",
         a + u(" # x\n") + d,
         d,
         a + u(" # 他的\n") + d,
         d,
         a + u(" # 他的\n") + d,
         {a}},
        {"added on both sides with other notes",
         d,
         d + n + a + u(" # 我的"),
         d + n + a + u(" # 他的"),
         d + n + a + u(" # 我的"),
         d + n + a + u(" # 他的"),
         {a}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const PlayerIdListMerge undecided = merge_player_id_lists(row.loaded, row.edited, row.current);
        EXPECT_EQ(undecided.conflicts, row.conflicts);
        EXPECT_EQ(undecided.text, row.with_file);
        const PlayerIdListMerge edited =
            merge_player_id_lists(row.loaded, row.edited, row.current, PlayerIdListSide::Edited);
        EXPECT_EQ(edited.text, row.with_edited);
        EXPECT_EQ(edited.conflicts, row.conflicts);
        EXPECT_EQ(merge_player_id_lists(row.loaded, row.edited, row.current, PlayerIdListSide::File).text,
                  row.with_file);
    }
}

// The server added B to its whitelist while the operator added C: the file
// keeps both, and only what the operator's save changed counts as gained or
// lost. A choice still to be made, or a bad line the file gained, writes nothing.
TEST(PlayerIdList, AnEditorsSaveMergesIntoTheFileAsItIsNow) {
    ListFile file;
    file.write(ID_A.toUtf8() + "\r\n");
    const QString loaded = read_player_id_list(file.path).text;
    file.write(ID_A.toUtf8() + "\r\n" + ID_B.toUtf8() + "\r\n");

    PlayerIdListSave saved =
        save_player_id_list(file.path, PlayerIdListEdit{loaded, loaded + ID_C + u("\n"), {}});
    ASSERT_FALSE(saved.error) << saved.error->toStdString();
    EXPECT_EQ(file.read(), ID_A.toUtf8() + "\r\n" + ID_B.toUtf8() + "\r\n" + ID_C.toUtf8() + "\r\n");
    EXPECT_EQ(saved.added, QStringList{ID_C});
    EXPECT_TRUE(saved.removed.isEmpty());
    EXPECT_TRUE(saved.conflicts.isEmpty());

    // A's note changed by hand meanwhile, and here.
    const QByteArray by_hand = ID_A.toUtf8() + " # 他的\r\n";
    file.write(by_hand);
    const PlayerIdListEdit edit{loaded, ID_A + u(" # 我的\n"), {}};
    saved = save_player_id_list(file.path, edit);
    EXPECT_FALSE(saved.error);
    EXPECT_EQ(saved.conflicts, QStringList{ID_A});
    EXPECT_EQ(file.read(), by_hand);
    saved =
        save_player_id_list(file.path, PlayerIdListEdit{edit.loaded, edit.edited, PlayerIdListSide::Edited});
    ASSERT_FALSE(saved.error) << saved.error->toStdString();
    EXPECT_TRUE(saved.conflicts.isEmpty());
    EXPECT_EQ(file.read(), ID_A.toUtf8() + " # 我的\r\n");

    const QByteArray bad = ID_A.toUtf8() + "\r\n" + ID_B.toUtf8() + " ;DoExit\r\n";
    file.write(bad);
    saved = save_player_id_list(file.path, PlayerIdListEdit{loaded, loaded + ID_C, {}});
    EXPECT_EQ(saved.error.value_or(QString()), u("文件在打开后被改动过，现在的文件第 2 行不是有效的玩家ID"));
    EXPECT_EQ(file.read(), bad);
}

}  // namespace
