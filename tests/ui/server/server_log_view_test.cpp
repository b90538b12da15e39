// The server log tab over a real server object whose log is a real file in a
// temporary application folder; the follower reads it when the test moves the
// clock. The view is shown offscreen, so its scroll bar is the one an
// operator would drag.
#include "ui/server/server_log_view.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>

#include "core/servers/server.h"
#include "core/server/server_supervisor.h"
#include "core/server/steamcmd_lock.h"
#include "support/manual_clock.h"
#include "support/temp_app_dir.h"
#include "ui/server/server_view.h"

namespace {

using namespace std::chrono_literals;
using Kind = RecordingMessageBoxes::Kind;

// A context whose clock is the test's, before anything takes it.
AppContext& with_clock(TempAppDir& dir, Clock& clock) {
    // Returns the same context so that the clock can be set inside a member initialiser, ahead of
    // the server's constructor.
    dir.context.clock = &clock;
    return dir.context;
}

// Every line gets its ending, the last one too, so that the follower sees them all as complete.
QByteArray lines_of(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) bytes += line.toUtf8() + "\r\n";
    return bytes;
}

// Half-open range: 0 to 200 yields the numbers 0 to 199, which is why tests wait for "first 199".
QStringList numbered(const QString& prefix, int from, int to) {
    QStringList lines;
    for (int i = from; i < to; ++i) lines << prefix.arg(i);
    return lines;
}

// A server in a temporary application folder, its log written by the test.
struct Logged {
    // The initialiser uses `clock`, `dir` and `steamcmd`, and members are built in the order they
    // are declared, so `server` has to stay below those three.
    Logged() : server(with_clock(dir, clock), dir.context.paths, steamcmd) {}

    ServerLogFollower& follower() { return server.supervisor().server_log(); }
    // Removes the old file first, so that the follower meets a new file and not a rewritten one.
    // With no file yet the removal simply fails, which is ignored. The path is made relative
    // because the folder's `write` takes paths below the application folder.
    void begin_log(const QByteArray& bytes) const {
        QFile::remove(dir.context.paths.server_log_file);
        dir.write(QDir(dir.context.paths.app_dir).relativeFilePath(dir.context.paths.server_log_file), bytes);
    }
    // Extends the existing file, in contrast to `begin_log`. A short write aborts the run, since
    // it would otherwise look like a view that dropped lines.
    void append(const QByteArray& bytes) const {
        QFile file(dir.context.paths.server_log_file);
        if (!file.open(QIODevice::Append) || file.write(bytes) != bytes.size())
            qFatal("cannot append to the log");
    }
    // Moves the clock until a read that began after this call has ended.
    void read_once() {
        // One more read is not enough to wait for: a read under way at the call may have looked at
        // the file before the test's last write. With 5 begun at the call, read 6 starts after it,
        // and the start of read 7 shows that read 6 has ended.
        const std::uint64_t begun = follower().reads_begun();
        ASSERT_TRUE(clock.run_until([&] { return follower().reads_begun() >= begun + 2; }, 60s));
    }

    ManualClock clock;
    TempAppDir dir;
    SteamcmdLock steamcmd;
    Server server;
};

// The view alone, shown offscreen at a size that holds a few dozen rows.
struct Shown : Logged {
    // Kept apart from construction so that a test can write the log, and let the follower read it,
    // before there is a view.
    void open() {
        view = std::make_unique<ServerLogView>(follower(), dir.boxes);
        view->resize(700, 400);
        view->show();
    }
    QStringList rows() const {
        QStringList rows;
        for (QTextBlock block = text()->document()->begin(); block.isValid(); block = block.next())
            rows << block.text();
        // A text document holds one empty block even when nothing is in it, so that case is
        // reported as no rows. A view showing a single empty line would read the same.
        if (rows == QStringList{QString()}) return {};
        return rows;
    }
    QPlainTextEdit* text() const { return view->text; }
    QScrollBar* bar() const { return text()->verticalScrollBar(); }
    // Asks for the block just inside the viewport's top left corner, which is what an operator
    // sees as the first row.
    QString top_row() const { return text()->cursorForPosition(QPoint(2, 2)).block().text(); }
    // Without a scroll range both values are 0 and would compare equal, so a range is required
    // before the position counts as the end.
    bool at_end() const { return bar()->maximum() > 0 && bar()->value() == bar()->maximum(); }
    // Advances the test's clock until the last row equals `line`. While there are no rows the
    // index is -1, for which `value` returns an empty string. The awaited text must differ from
    // the row that is last already, or the wait ends before anything new was read.
    bool shows_last(const QString& line) {
        return clock.run_until([&] { return rows().value(rows().size() - 1) == line; }, 60s);
    }

    std::unique_ptr<ServerLogView> view;
};

TEST(ServerLogView, IsTheFifthTabBuiltWithTheOthersAndShowsTheKeptLinesThenTheNewOnes) {
    Logged logged;
    logged.begin_log(
        lines_of({QStringLiteral("Log file open, 12/18/25 02:00:00"), QStringLiteral("早先的一行")}));
    // Both lines are with the follower before any view exists, so the view can get them from the
    // kept lines alone.
    ASSERT_TRUE(logged.clock.run_until([&] { return logged.follower().recent_lines().size() == 2; }, 60s));

    ServerView view(logged.server, logged.dir.boxes);
    ASSERT_EQ(view.tabs->count(), 6);
    EXPECT_EQ(view.tabs->tabText(4), QStringLiteral("服务器日志"));
    EXPECT_EQ(view.tabs->widget(4), view.server_log_page);
    EXPECT_EQ(view.server_log_page->objectName(), QStringLiteral("server_log_page"));
    // The tab's page exists at once, but the log view inside it is made by `build_remaining`.
    EXPECT_EQ(view.server_log_page->findChild<ServerLogView*>(), nullptr);

    view.resize(900, 700);
    view.show();
    view.build_remaining();
    ServerLogView* log_view = view.server_log_page->findChild<ServerLogView*>();
    ASSERT_NE(log_view, nullptr);
    EXPECT_EQ(log_view, view.server_log_view);
    EXPECT_EQ(log_view->text->objectName(), QStringLiteral("server_log_text"));
    EXPECT_TRUE(log_view->text->isReadOnly());
    // The document's limit equals the number of lines the follower keeps, so both let go of old
    // lines at the same count.
    EXPECT_EQ(log_view->text->maximumBlockCount(), ServerLogFollower::KEPT_LINES);
    EXPECT_EQ(log_view->filter_edit->objectName(), QStringLiteral("server_log_filter"));
    EXPECT_EQ(log_view->open_folder_button->objectName(), QStringLiteral("open_log_folder_button"));
    EXPECT_EQ(log_view->open_folder_button->text(), QStringLiteral("打开日志文件夹"));
    const QList<QLabel*> labels = log_view->findChildren<QLabel*>();
    ASSERT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* label) {
        return label->buddy() == log_view->filter_edit && label->text() == QStringLiteral("筛选");
    }));
    EXPECT_EQ(log_view->text->toPlainText(), QStringLiteral("Log file open, 12/18/25 02:00:00\n早先的一行"));

    // A line shows once it is complete.
    logged.append("[2025.12.18-02.00.01:000][  1]新的一行\r\n[2025.12.18-02.00.01:001][  2]半行");
    // The half line has been read by now but has no ending yet, so it must not show.
    logged.read_once();
    EXPECT_EQ(log_view->text->toPlainText(),
              QStringLiteral(
                  "Log file open, 12/18/25 02:00:00\n早先的一行\n[2025.12.18-02.00.01:000][  1]新的一行"));
    // Completes the half line, this time with a bare line feed: both kinds of line ending count.
    logged.append("之后\n");
    logged.read_once();
    EXPECT_TRUE(
        log_view->text->toPlainText().endsWith(QStringLiteral("\n[2025.12.18-02.00.01:001][  2]半行之后")));

    // Grown while another tab was shown, the log is at its end once its tab is.
    logged.append(lines_of(numbered(QStringLiteral("第 %1 行"), 0, 300)));
    logged.read_once();
    view.tabs->setCurrentWidget(view.server_log_page);
    QScrollBar* bar = log_view->text->verticalScrollBar();
    // The scroll bar gets its range once the tab is shown and laid out, so its end position has to
    // be awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 2000));
    // Looks a few pixels above the viewport's lower edge, to find the last visible row and not
    // merely the last one in the document.
    EXPECT_EQ(
        log_view->text->cursorForPosition(QPoint(2, log_view->text->viewport()->height() - 4)).block().text(),
        QStringLiteral("第 299 行"));
    // Its icon is looked up only once the tab is on screen.
    EXPECT_TRUE(log_view->filter_edit->isClearButtonEnabled());
}

TEST(ServerLogView, FollowsTheEndUntilTheOperatorScrollsUpAndAgainOnceBackAtTheEnd) {
    Shown s;
    s.begin_log(lines_of(numbered(QStringLiteral("first %1"), 0, 200)));
    s.open();
    ASSERT_TRUE(s.shows_last(QStringLiteral("first 199")));
    EXPECT_TRUE(s.at_end());
    // A smaller window shows fewer rows: the last ones.
    s.view->resize(700, 200);
    // The resize reaches the text through the layout, so its new height is awaited before the
    // position is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.text()->height() < 200; }, 2000));
    EXPECT_TRUE(s.at_end());

    s.append(lines_of(numbered(QStringLiteral("second %1"), 0, 100)));
    ASSERT_TRUE(s.shows_last(QStringLiteral("second 99")));
    EXPECT_TRUE(s.at_end());

    // One step of the scroll bar is one row here, so value 50 puts "first 50" at the top. Leaving
    // the end is what stops the following.
    s.bar()->setValue(50);
    ASSERT_EQ(s.top_row(), QStringLiteral("first 50"));
    s.append(lines_of(numbered(QStringLiteral("third %1"), 0, 100)));
    ASSERT_TRUE(s.shows_last(QStringLiteral("third 99")));
    // A hundred lines came in below, yet neither the bar nor the row at the top moved.
    EXPECT_EQ(s.bar()->value(), 50);
    EXPECT_EQ(s.top_row(), QStringLiteral("first 50"));

    // Back at the end, the next lines are followed again without any other action.
    s.bar()->setValue(s.bar()->maximum());
    s.append(lines_of(numbered(QStringLiteral("fourth %1"), 0, 100)));
    ASSERT_TRUE(s.shows_last(QStringLiteral("fourth 99")));
    EXPECT_TRUE(s.at_end());
}

TEST(ServerLogView, KeepsTheLastTenThousandLinesAndTheOperatorsPlaceWhileOldOnesGo) {
    Shown s;
    s.begin_log(lines_of(numbered(QStringLiteral("line %1"), 0, 12'000)));
    s.open();
    ASSERT_TRUE(s.shows_last(QStringLiteral("line 11999")));
    ASSERT_EQ(s.rows().size(), 10'000);
    EXPECT_EQ(s.rows().front(), QStringLiteral("line 2000"));

    s.bar()->setValue(5'000);
    ASSERT_EQ(s.top_row(), QStringLiteral("line 7000"));
    s.append(lines_of(numbered(QStringLiteral("line %1"), 12'000, 13'500)));
    ASSERT_TRUE(s.shows_last(QStringLiteral("line 13499")));
    EXPECT_EQ(s.rows().size(), 10'000);
    EXPECT_EQ(s.rows().front(), QStringLiteral("line 3500"));
    EXPECT_EQ(s.top_row(), QStringLiteral("line 7000"));

    // The operator's lines themselves go: the view stays at the top of what is left.
    s.append(lines_of(numbered(QStringLiteral("line %1"), 13'500, 25'000)));
    ASSERT_TRUE(s.shows_last(QStringLiteral("line 24999")));
    EXPECT_EQ(s.rows().size(), 10'000);
    EXPECT_EQ(s.bar()->value(), 0);
    EXPECT_EQ(s.top_row(), QStringLiteral("line 15000"));
}

TEST(ServerLogView, ANewLogFileStartsTheViewOver) {
    Shown s;
    s.begin_log(lines_of({QStringLiteral("Log file open, 12/18/25 02:00:00"), QStringLiteral("old run")}));
    s.open();
    ASSERT_TRUE(s.shows_last(QStringLiteral("old run")));
    // The filter is set before the new file begins, to show that it survives the change of file:
    // the new header line stays hidden, and the old matching line goes.
    s.view->filter_edit->setText(QStringLiteral("run"));

    // The server set the old log aside and began a new one.
    s.begin_log(lines_of({QStringLiteral("Log file open, 12/18/25 03:00:00"), QStringLiteral("new run")}));
    ASSERT_TRUE(s.shows_last(QStringLiteral("new run")));
    EXPECT_EQ(s.rows(), QStringList{QStringLiteral("new run")});
    s.view->filter_edit->clear();
    // The header line was kept although it was hidden, so clearing the filter brings it back with
    // no further read of the file.
    EXPECT_EQ(s.rows(),
              (QStringList{QStringLiteral("Log file open, 12/18/25 03:00:00"), QStringLiteral("new run")}));
}

TEST(ServerLogView, TheFilterShowsTheKeptLinesThatHoldItsTextInAnyCase) {
    Shown s;
    s.begin_log(lines_of({QStringLiteral("Alpha joined"), QStringLiteral("beta left"),
                          QStringLiteral("ALPHA again"), QStringLiteral("玩家 alpha 上线")}));
    s.open();
    ASSERT_TRUE(s.shows_last(QStringLiteral("玩家 alpha 上线")));

    s.view->filter_edit->setText(QStringLiteral("alpha"));
    EXPECT_EQ(s.rows(), (QStringList{QStringLiteral("Alpha joined"), QStringLiteral("ALPHA again"),
                                     QStringLiteral("玩家 alpha 上线")}));
    s.append(lines_of({QStringLiteral("gamma"), QStringLiteral("alphabet")}));
    ASSERT_TRUE(s.shows_last(QStringLiteral("alphabet")));
    // Three earlier matches and "alphabet"; "gamma" was read as well but does not match.
    EXPECT_EQ(s.rows().size(), 4);
    // Each new filter is applied to all kept lines and not to the rows the last one left, or a
    // change to an unrelated text would find too little.
    s.view->filter_edit->setText(QStringLiteral("玩家"));
    EXPECT_EQ(s.rows(), QStringList{QStringLiteral("玩家 alpha 上线")});
    s.view->filter_edit->setText(QStringLiteral("nothing like it"));
    EXPECT_EQ(s.rows(), QStringList());

    s.view->filter_edit->clear();
    EXPECT_EQ(s.rows(), (QStringList{QStringLiteral("Alpha joined"), QStringLiteral("beta left"),
                                     QStringLiteral("ALPHA again"), QStringLiteral("玩家 alpha 上线"),
                                     QStringLiteral("gamma"), QStringLiteral("alphabet")}));
    // Six rows may fit without scrolling, in which case the bar has no range and its maximum is 0.
    EXPECT_TRUE(s.at_end() || s.bar()->maximum() == 0);
}

TEST(ServerLogView, WhatIsShownWhileTheViewFillsIsWhatTheFilterAndTheLatestLogSay) {
    Shown s;
    QStringList lines = numbered(QStringLiteral("line %1"), 0, 10'000);
    QStringList marked;
    for (int i = 500; i < lines.size(); i += 1000) marked << (lines[i] += QStringLiteral(" marked"));
    s.begin_log(lines_of(lines));
    ASSERT_TRUE(s.clock.run_until([&] { return s.follower().recent_lines().size() == 10'000; }, 60s));

    // Typed before the view has shown every kept line.
    s.open();
    s.view->filter_edit->setText(QStringLiteral("MARKED"));
    // An event-loop wait and not a move of the clock: it gives unfiltered rows left over from the
    // filling time to turn up, if there were any.
    QTest::qWait(200);
    EXPECT_EQ(s.rows(), marked);

    // A new log begins while the old one's lines still go in.
    s.view->filter_edit->clear();
    s.begin_log(lines_of({QStringLiteral("Log file open, 12/18/25 03:00:00"), QStringLiteral("new run")}));
    ASSERT_TRUE(s.shows_last(QStringLiteral("new run")));
    // Lines of the old log that were still waiting to go in would appear after the new ones, so
    // the check comes a little later.
    QTest::qWait(200);
    EXPECT_EQ(s.rows(), (QStringList{QStringLiteral("Log file open, 12/18/25 03:00:00"), QStringLiteral("new run")}));
}

// The log holds exactly 10,000 lines: the match and the numbers 1 to 9999. One more line pushes
// the match out, although the filtered view shows a single row and is far from its own limit.
TEST(ServerLogView, AFilteredLineGoesWhenItIsNoLongerAmongTheKeptLines) {
    Shown s;
    s.begin_log(
        lines_of(QStringList{QStringLiteral("the match")} + numbered(QStringLiteral("other %1"), 1, 10'000)));
    s.open();
    ASSERT_TRUE(s.shows_last(QStringLiteral("other 9999")));
    s.view->filter_edit->setText(QStringLiteral("match"));
    ASSERT_EQ(s.rows(), QStringList{QStringLiteral("the match")});

    s.append(lines_of({QStringLiteral("other 10000")}));
    // The added line does not match, so nothing new appears; the wait is for the old row to go.
    ASSERT_TRUE(s.clock.run_until([&] { return s.rows().isEmpty(); }, 60s));
    s.view->filter_edit->clear();
    // Ten thousand rows may go in over several turns of the event loop, so the full count is
    // awaited before the ends are compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.rows().size() == 10'000; }, 5000));
    EXPECT_EQ(s.rows().front(), QStringLiteral("other 1"));
    EXPECT_EQ(s.rows().back(), QStringLiteral("other 10000"));
}

TEST(ServerLogView, ControlCharactersAndLongLinesStayOnOneRowAsPlainText) {
    const QString long_line = QStringLiteral("long ") + QString(2000, QLatin1Char('x'));
    // Each control character is shown as one replacement character, and what follows it stays as
    // text: of an escape sequence "[31m" remains readable. Tabs are kept. The Unicode line and
    // paragraph separators are replaced as well, since they would otherwise break the row.
    const QString r(QChar::ReplacementCharacter);
    const struct {
        QString written;
        QString shown;
    } cases[] = {
        {QStringLiteral("escape \x1b[31mred\x1b[0m"), QStringLiteral("escape ") + r + "[31mred" + r + "[0m"},
        {QStringLiteral("nul \x01\x02 del \x7f"), QStringLiteral("nul ") + r + r + " del " + r},
        {QStringLiteral("carriage\rreturn"), QStringLiteral("carriage") + r + "return"},
        {QString::fromUtf16(u"line\u2028separator\u2029paragraph"),
         QStringLiteral("line") + r + "separator" + r + "paragraph"},
        {QStringLiteral("tab\tstays"), QStringLiteral("tab\tstays")},
        {QStringLiteral("<b>not bold</b> &amp;"), QStringLiteral("<b>not bold</b> &amp;")},
        {long_line, long_line},
        {QString(), QString()},
        {QStringLiteral("last"), QStringLiteral("last")},
    };
    Shown s;
    QStringList written, shown;
    for (const auto& c : cases) {
        written << c.written;
        shown << c.shown;
    }
    s.begin_log(lines_of(written));
    s.open();
    ASSERT_TRUE(s.shows_last(QStringLiteral("last")));
    EXPECT_EQ(s.rows(), shown);
    // One block for each case, so neither the lone carriage return, nor a separator, nor the 2005
    // characters of the long line made a second row, and the empty line has a row of its own.
    EXPECT_EQ(s.text()->document()->blockCount(), static_cast<int>(std::size(cases)));
}

TEST(ServerLogView, OpensTheLogsFolderOnceThereIsOne) {
    Shown s;
    s.open();
    QStringList opened;
    // Replaces the step that opens a folder with a recorder, so that the test sees the path and no
    // file manager starts.
    s.view->open_folder = [&](const QString& folder) { opened << folder; };
    const QString folder =
        QDir::toNativeSeparators(QFileInfo(s.dir.context.paths.server_log_file).absolutePath());

    s.view->open_folder_button->click();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(s.dir.boxes.shown.size(), 1u);
    EXPECT_EQ(s.dir.boxes.shown[0].kind, Kind::Information);
    EXPECT_EQ(s.dir.boxes.shown[0].text, QStringLiteral("日志文件夹不存在：") + folder);

    // Writing the log also creates its folder, so the same button now opens it and no second box
    // appears.
    s.begin_log("Log file open\n");
    s.view->open_folder_button->click();
    EXPECT_EQ(opened, QStringList{folder});
    EXPECT_EQ(s.dir.boxes.shown.size(), 1u);
}

}  // namespace
