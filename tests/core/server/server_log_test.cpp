// The server's own log, followed as it grows: encodings, the first look from
// the end, a log the server begins anew, lines given once complete.
#include "core/server/server_log.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/manual_clock.h"
#include "support/qt_print.h"

namespace {

using namespace std::chrono_literals;

// Little-endian whichever machine runs the test: the low byte goes first, so 玩 (U+73A9) becomes A9
// 73. The mark is FF FE, the same order applied to U+FEFF.
QByteArray utf16(const QString& text, bool with_mark) {
    QByteArray bytes = with_mark ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (const QChar c : text) bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return bytes;
}

// Each test writes the log at `path` and reads it through `read()`, which carries `place` from one
// call to the next. Setting `place` to {} makes the next read a first look again.
class ServerLogFile : public ::testing::Test {
protected:
    // Replaces the whole log unless told to append. The file closes on return, so the bytes are
    // there for the next read. A failed ASSERT leaves only this helper, and the test itself goes
    // on.
    void write(const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate) {
        QFile file(path);
        ASSERT_TRUE(file.open(mode));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    void append(const QByteArray& bytes) { write(bytes, QIODevice::WriteOnly | QIODevice::Append); }
    // Reads on from `place` as the follower would.
    ServerLogRead read() {
        ServerLogRead found = read_server_log(path, place);
        place = found.place;
        return found;
    }

    QTemporaryDir dir;
    // Its initialiser uses `dir`, so it must stay declared after it.
    QString path = dir.filePath(QStringLiteral("ShooterGame.log"));
    ServerLogPlace place;
};

TEST_F(ServerLogFile, EncodingsDecodeToTheSameLines) {
    const QString text = QStringLiteral("Log file open\r\n玩家 二 joined\r\nlast\n");
    const QStringList expected{QStringLiteral("Log file open"), QStringLiteral("玩家 二 joined"), QStringLiteral("last")};
    // The last case gives the reader no mark, so the encoding has to be told from the text's own
    // bytes.
    const std::pair<const char*, QByteArray> cases[] = {
        {"UTF-8", text.toUtf8()},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"UTF-16 with mark", utf16(text, true)},
        {"UTF-16 without mark", utf16(text, false)},
    };
    for (const auto& [name, bytes] : cases) {
        place = {};
        write(bytes);
        const ServerLogRead found = read();
        EXPECT_EQ(found.lines, expected) << name;
        // The place counts bytes of the file, mark included, not characters. This text is 39 bytes
        // in UTF-8 and 42 with its mark, and 66 in UTF-16 and 68 with its mark.
        EXPECT_EQ(found.place.read_to, bytes.size()) << name;
    }
}

TEST_F(ServerLogFile, ALineIsGivenOnceItEndsAndReadsGoOnWhereTheLastEnded) {
    for (const bool wide : {false, true}) {
        place = {};
        const auto bytes = [wide](const QString& text) { return wide ? utf16(text, false) : text.toUtf8(); };
        // "half" has no line end yet, so the first read holds it back, and it comes joined to what
        // is appended next.
        write(bytes(QStringLiteral("Log file open\r\nhalf")));
        EXPECT_EQ(read().lines, QStringList{QStringLiteral("Log file open")});
        append(bytes(QStringLiteral(" a line\r\n")));
        ServerLogRead found = read();
        EXPECT_FALSE(found.new_file);
        EXPECT_EQ(found.lines, QStringList{QStringLiteral("half a line")}) << wide;
        // With nothing appended since, the line already given is not given again.
        EXPECT_TRUE(read().lines.isEmpty());
    }
}

TEST_F(ServerLogFile, TheFirstLookAtALongLogReadsOnlyItsEnd) {
    QByteArray bytes = "Log file open\n";
    int lines = 0;
    // At least a mebibyte longer than the tail, so a read of the end alone must leave lines out.
    while (bytes.size() < ServerLogFollower::TAIL_BYTES + 1024 * 1024)
        bytes += QByteArray("[2026.12.18-02.10.00:123][  0]line ") + QByteArray::number(lines++) + '\n';
    write(bytes);
    const ServerLogRead found = read();
    EXPECT_TRUE(found.new_file);
    EXPECT_TRUE(found.from_tail);
    ASSERT_FALSE(found.lines.isEmpty());
    // Whole lines only: the read began inside one.
    EXPECT_TRUE(found.lines.front().startsWith(QStringLiteral("[2026.12.18"))) << found.lines.front().toStdString();
    EXPECT_EQ(found.lines.back(), QStringLiteral("[2026.12.18-02.10.00:123][  0]line %1").arg(lines - 1));
    EXPECT_LT(found.lines.size(), lines);  // the first megabyte stays unread
    EXPECT_EQ(found.place.read_to, bytes.size());

    // What comes after the first look is the server's new output, not history.
    append("next\n");
    const ServerLogRead next = read();
    EXPECT_FALSE(next.from_tail);
    EXPECT_EQ(next.lines, QStringList{QStringLiteral("next")});
}

TEST_F(ServerLogFile, ALogBegunAnewIsReadFromItsBeginning) {
    write("Log file open, 2026.12.18-02.00.00\nold one\nold two\nold three\n");
    // Only moves `place` to the end of the old log, so that the next read has something to compare
    // with.
    read();
    // Replaced by a longer log with another first line, and by a shorter one.
    write("Log file open, 2026.12.18-03.00.00\nnew one\nnew two\nnew three\nnew four\n");
    // The log went from 61 bytes to 70, so its size looks like mere growth. Only the content, such
    // as the time in the first line, shows it is another log.
    ServerLogRead found = read();
    EXPECT_TRUE(found.new_file);
    EXPECT_FALSE(found.from_tail);
    EXPECT_EQ(found.lines.size(), 5);
    write("short\n");
    found = read();
    EXPECT_TRUE(found.new_file);
    EXPECT_EQ(found.lines, QStringList{QStringLiteral("short")});

    // Gone for a moment (set aside by the server), then begun again: all of it is new.
    QFile::remove(path);
    // The missing file gives no lines, but the place that comes back must not make the next read a
    // first look: `from_tail` stays false below.
    EXPECT_TRUE(read().lines.isEmpty());
    write("Log file open, 2026.12.18-04.00.00\n");
    found = read();
    EXPECT_TRUE(found.new_file);
    EXPECT_FALSE(found.from_tail);
    EXPECT_EQ(found.lines.size(), 1);
}

TEST(ServerLogLines, ReadyLines) {
    // The third line stops before "and is now advertising for join" and must not count as ready.
    const std::pair<const char*, bool> cases[] = {
        {"[2026.12.18-02.10.00:123][  0]Server has completed startup and is now advertising for join", true},
        {"Server: \"My Ark\" has successfully started!", true},
        {"[2026.12.18-02.10.00:123][  0]Server has completed startup", false},
        {"World Save Complete", false},
    };
    for (const auto& [line, ready] : cases) EXPECT_EQ(is_ready_line(QString::fromUtf8(line)), ready) << line;
}

TEST(ServerLogFollowerTest, FollowsWithTheClockKeepsTheLastLinesAndStartsOverWithANewLog) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ShooterGame.log"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Log file open, first\n");
        // The numbers run from 0 to KEPT_LINES + 4, more lines than the follower keeps, so the
        // earliest must drop out.
        for (int i = 0; i < ServerLogFollower::KEPT_LINES + 5; ++i) file.write("old " + QByteArray::number(i) + '\n');
    }
    ManualClock clock;
    ServerLogFollower follower(clock, path);
    // The spies are connected before `start()` so that no signal is missed.
    QSignalSpy started(&follower, &ServerLogFollower::file_started);
    QSignalSpy added(&follower, &ServerLogFollower::lines_added);
    follower.start();
    // Real time passes here while the test leaves the manual clock where it is.
    QTest::qWait(50);
    EXPECT_EQ(added.count(), 0);  // nothing before the first poll
    ASSERT_TRUE(clock.run_until([&] { return added.count() == 1; }, 5s));
    EXPECT_EQ(started.count(), 1);
    // Taking the signal out empties `added`, so the later wait for a count of 1 is for the second
    // batch. `started` is not emptied and goes on to 2.
    const auto history = added.takeFirst().front().value<ServerLogLines>();
    EXPECT_FALSE(history.fresh);
    ASSERT_EQ(follower.recent_lines().size(), static_cast<std::size_t>(ServerLogFollower::KEPT_LINES));
    EXPECT_EQ(follower.recent_lines().back(), QStringLiteral("old %1").arg(ServerLogFollower::KEPT_LINES + 4));

    // Noted before the log is replaced: a batch whose `read` is greater comes from a read begun
    // after this point.
    const std::uint64_t before = follower.reads_begun();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("Log file open, second\nready\n");
    }
    ASSERT_TRUE(clock.run_until([&] { return added.count() == 1; }, 5s));
    EXPECT_EQ(started.count(), 2);
    const auto fresh = added.takeFirst().front().value<ServerLogLines>();
    EXPECT_TRUE(fresh.fresh);
    EXPECT_GT(fresh.read, before);
    EXPECT_EQ(fresh.lines, (QStringList{QStringLiteral("Log file open, second"), QStringLiteral("ready")}));
    // The new log's two lines stand alone: the kept lines of the old one are dropped, not added
    // to.
    EXPECT_EQ(follower.recent_lines().size(), 2u);
}

}  // namespace
