/*
 * Drives the settings pages through their widgets and checks what the operator sees and what
 * reaches the disk. A typical test writes INI files into a temporary app folder, opens a window on
 * them, edits rows or presses buttons, and then compares the files, the recorded message boxes and
 * the log lines. Files have to be written before the window opens, because the rows take their
 * values from them. Saves run off the UI thread and report through the event loop, so results are
 * read only after save_finished has arrived. Some tests skip the window and use a one-row page
 * with a writer of their own, which lets them dictate the save's result or hold it halfway.
 */
#include "ui/settings/settings_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include "core/app/run_in_background.h"
#include <QTimer>
#include <atomic>
#include <cstdlib>

#include "support/fake_program.h"
#include "support/named_pipe.h"
#include "support/system_kind.h"
#include "support/temp_app_dir.h"
#include "turn_wheel.h"
#include "ui/log_panel.h"
#include "ui/main_window.h"
#include "ui/server/server_view.h"
#include <QTabWidget>
#include "ui/program.h"
#include "ui/settings/continuous_slider.h"
#include "ui/settings/setting_row.h"
#include "ui/settings/settings_section.h"

namespace {

using Kind = RecordingMessageBoxes::Kind;

// The working copies, relative to the temporary app folder. A save edits these and then brings the
// server folder's copy into line.
const QString GAME_INI = QStringLiteral("utils/Game.ini");
const QString USER_INI = QStringLiteral("utils/GameUserSettings.ini");
// Ends in a slash because the tests append the bare file name, as in SERVER_DIR + "Game.ini".
const QString SERVER_DIR = QStringLiteral(
    "steamcmd/steamapps/common/ARK Survival Ascended Dedicated Server/ShooterGame/Saved/Config/"
    "WindowsServer/");

// The n-th row (0 first) of `key` on a page.
SettingRow* row_of(SettingsPage* page, const QString& key, int occurrence = 0) {
    // Walks the rows in page order, which is what makes "first" and "second" row of a key well
    // defined.
    for (SettingRow* row : page->rows()) {
        // The countdown runs only on a key match, thanks to the short circuit. With occurrence 1,
        // the first match compares 1 with 0 and leaves 0 behind, and the second match compares 0
        // with 0 and is returned.
        if (row->key() == key && occurrence-- == 0) return row;
    }
    // The ASSERT macros return from a void function and cannot be used here, so the failure is
    // recorded by hand with the key's name and the caller gets null.
    ADD_FAILURE() << "no row " << key.toStdString();
    return nullptr;
}

// Children by their object names.
QLineEdit* edit(const SettingRow* row) { return row->findChild<QLineEdit*>(QStringLiteral("entry")); }
ContinuousSlider* slider(const SettingRow* row) {
    return row->findChild<ContinuousSlider*>(QStringLiteral("slider"));
}
// The name is the Qt object name. Save, reset, open and load buttons have the same names on both
// pages, so the search has to start at the page or row meant, not at the window.
QPushButton* button(const QWidget* parent, const char* name) {
    return parent->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Replaces the edit's text as the operator would, by pasting over it.
void set_edit(SettingRow* row, const QString& text) {
    QLineEdit* field = edit(row);
    // Focus and selection come first: the key press below then replaces the whole old text instead
    // of adding to it.
    field->setFocus();
    field->selectAll();
    // An empty text cannot be pasted over the selection, so the selected text is deleted with a
    // key instead.
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Backspace);
        return;
    }
    // Pasting carries characters that simulated typing cannot, such as Chinese text or full-width
    // digits, and puts the text in as a single edit. It overwrites the clipboard.
    QApplication::clipboard()->setText(text);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

// Shows `window` and waits until its settings pages have their rows, which
// are built once it has been painted.
[[nodiscard]] bool show_with_rows(MainWindow& window) {
    window.show();
    // qWaitFor keeps processing events between checks, so the paint that starts the building can
    // happen. It gives up after its default timeout and returns false, which callers must check.
    return QTest::qWaitFor([&] { return !window.view()->usersettings_page->rows().empty(); });
}

// Pages built by tab_with_writer hold a pointer to this catalogue, so it lives at namespace scope
// and outlasts them.
const OptionCatalogue ONE_ROW = {
    {QStringLiteral("节"), {{"Key", QStringLiteral("键"), 1.0, QStringLiteral("S")}}}};

// For text written with bare \n. Text that already has \r\n would come out as \r\r\n.
QByteArray crlf(const char* text) { return QByteArray(text).replace("\n", "\r\n"); }

// Presses a page's save button and lets the event loop run until the save has
// logged its lines and its box has been closed.
[[nodiscard]] bool save(SettingsPage* page) {
    // The spy has to exist before the click, or a report could go unseen. A false result means
    // that no save_finished came within the wait, so tests of a refused save click the button
    // themselves.
    QSignalSpy finished(page, &SettingsPage::save_finished);
    QTest::mouseClick(button(page, "save_button"), Qt::LeftButton);
    return finished.wait();
}

// Gives each test its own app folder, recorded boxes and, once open_window has run, a program with
// its window. The accessors for pages and log read through `window`, which is null until then, so
// open_window has to come first.
class SettingsPages : public ::testing::Test {
protected:
    // Builds and shows the window (and both pages) from the files written so far.
    MainWindow& open_window(MessageBoxes* boxes = nullptr) {
        // Null picks the fixture's recording boxes. A test passes its own when it has to see more
        // than title, text and kind.
        program = std::make_unique<Program>(dir.context, boxes ? *boxes : dir.boxes);
        window = &program->window();
        // EXPECT rather than ASSERT, because a function that returns a reference cannot leave
        // through an ASSERT.
        EXPECT_TRUE(show_with_rows(*window));
        return *window;
    }
    // Needs open_window first, as does user() below.
    SettingsPage* game() const { return window->view()->game_page; }
    // The log panel's lines.
    QStringList logged() const {
        // Each logged line ends in a newline, so the split leaves one empty piece at the end,
        // which is dropped. "a\nb\n" splits into "a", "b" and "", giving two lines; an empty panel
        // splits into one empty piece, giving none.
        QStringList lines = window->view()->log_panel->toPlainText().split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }
    SettingsPage* user() const { return window->view()->usersettings_page; }
    // A page of one row, in `parent`, whose save runs `writer`.
    SettingsPage* tab_with_writer(QWidget& parent, SettingsPageKind::Writer writer) {
        // The writer takes the place of the real file code, so the test alone decides what a save
        // does and returns. The title and failure texts match the user settings page, so its box
        // wording can be checked.
        SettingsPageKind kind{QStringLiteral("one"),
                              &ONE_ROW,
                              QStringLiteral("GameUserSettings.ini"),
                              QStringLiteral("用户设置"),
                              QStringLiteral("保存用户设置"),
                              QStringLiteral("用户设置保存失败！"),
                              QString(),
                              QString(),
                              QString(),
                              std::move(writer),
                              IniFileKind::GameUserSettings};
        // The Qt parent owns the page and deletes it, so the test's widget has to stay alive while
        // the page is in use.
        auto* page = new SettingsPage(dir.context, dir.boxes, kind, &parent);
        // Built directly, with no window shown and no paint to wait for. The empty value map
        // leaves the single row at its default.
        page->build_sections({});
        return page;
    }

    // Declared before the program so that it is destroyed after it: the folder and the boxes are
    // still there while the window shuts down.
    TempAppDir dir;
    std::unique_ptr<Program> program;
    // Points into `program`, which owns the window, so it is valid only while the program exists.
    MainWindow* window = nullptr;
};

// Compares both pages with their catalogues section by section and row by row, so a row that is
// lost, doubled or out of order is caught, not just a wrong total.
TEST_F(SettingsPages, BuildCollapsedSectionsPerTabInCatalogueOrder) {
    open_window();
    struct Case {
        SettingsPage* tab;
        const OptionCatalogue* catalogue;
        QString first_title;
        QString tenth_title;
    };
    const Case cases[] = {
        {game(), &game_ini_catalogue(), "经验倍率", "其他设置"},
        {user(), &game_user_settings_catalogue(), "基础服务器设置", "自动设置"},
    };
    for (const Case& c : cases) {
        // Waiting for the window only ensures that the user page has some rows. The counts below
        // need every section in place, so the building is completed here.
        c.tab->finish_building();
        const auto sections = c.tab->findChildren<SettingsSection*>();
        // An ASSERT, because the loop below uses the same index for sections and catalogue.
        ASSERT_EQ(static_cast<std::size_t>(sections.size()), c.catalogue->size());
        EXPECT_EQ(sections.front()->title(), c.first_title);
        EXPECT_EQ(sections[9]->title(), c.tenth_title);
        // Runs on across sections, since the page keeps one flat row list. If the first section
        // has 3 rows they are checked against indexes 0 to 2, and the second section starts at 3.
        std::size_t total = 0;
        for (qsizetype i = 0; i < sections.size(); ++i) {
            const CatalogueSection& catalogue_section = (*c.catalogue)[static_cast<std::size_t>(i)];
            EXPECT_EQ(sections[i]->title(), catalogue_section.title);
            EXPECT_FALSE(sections[i]->is_expanded());
            // A row for each option, stat cells included, in the tab's row list in section order.
            const auto rows = sections[i]->findChildren<SettingRow*>();
            ASSERT_EQ(static_cast<std::size_t>(rows.size()), catalogue_section.options.size())
                << sections[i]->title().toStdString();
            for (qsizetype r = 0; r < rows.size(); ++r) {
                EXPECT_EQ(c.tab->rows()[total++], rows[r]);
                EXPECT_EQ(rows[r]->key(), catalogue_section.options[static_cast<std::size_t>(r)].key);
            }
        }
        // With each section's rows already matched, equal totals mean that the page lists no row
        // outside its sections.
        EXPECT_EQ(c.tab->rows().size(), total);
    }
    EXPECT_EQ(button(game(), "save_button")->text(), QStringLiteral("保存游戏配置"));
    EXPECT_EQ(button(user(), "save_button")->text(), QStringLiteral("保存用户设置"));
    EXPECT_EQ(button(user(), "reset_button")->text(), QStringLiteral("重置为默认"));
    EXPECT_EQ(button(user(), "open_button")->text(), QStringLiteral("用记事本打开"));
    EXPECT_EQ(button(user(), "load_button")->text(), QStringLiteral("从服务器配置载入"));
    EXPECT_EQ(button(user(), "load_button")->parentWidget(),
              user()->findChild<QWidget*>(QStringLiteral("usersettings_button_bar")));
}

// Values read from a file are shown in a normal form: 1.0 as 1, 2.50 as 2.5, 0.00001 as 1e-05 and
// True as true. A key missing from the file shows its default, as MaxStructuresInRange does with
// 10500.
TEST_F(SettingsPages, RowsShowTheFileValuesOrTheirDefaults) {
    dir.write(GAME_INI,
              "[/Script/ShooterGame.ShooterGameMode]\nKillXPMultiplier=1.0\nHarvestXPMultiplier=2.50\n"
              "bDisableFriendlyFire=True\nStructureDamageMultiplier=0.00001\n");
    dir.write(USER_INI, "[ServerSettings]\nAutoSavePeriodMinutes=20\n");
    open_window();
    EXPECT_EQ(row_of(game(), "KillXPMultiplier")->value(), QStringLiteral("1"));
    EXPECT_EQ(row_of(game(), "HarvestXPMultiplier")->value(), QStringLiteral("2.5"));
    EXPECT_EQ(row_of(game(), "StructureDamageMultiplier")->value(), QStringLiteral("1e-05"));
    // This key has a row in two sections, and both take the one value in the file.
    // AutoSavePeriodMinutes below does the same on the other page.
    EXPECT_EQ(row_of(game(), "bDisableFriendlyFire", 0)->value(), QStringLiteral("true"));
    EXPECT_EQ(row_of(game(), "bDisableFriendlyFire", 1)->value(), QStringLiteral("true"));
    EXPECT_EQ(row_of(game(), "MaxStructuresInRange")->value(), QStringLiteral("10500"));
    EXPECT_EQ(row_of(user(), "AutoSavePeriodMinutes", 0)->value(), QStringLiteral("20"));
    EXPECT_EQ(row_of(user(), "AutoSavePeriodMinutes", 1)->value(), QStringLiteral("20"));
    EXPECT_EQ(row_of(user(), "DifficultyOffset")->value(), QStringLiteral("0.2"));
}

TEST_F(SettingsPages, WheelOverARowScrollsTheTabAndLeavesTheRowAlone) {
    open_window();
    // The scroll bar can only become visible on the tab that is in front.
    window->view()->tabs->setCurrentWidget(window->view()->game_page);
    QScrollBar* bar = game()->findChild<QScrollBar*>(QStringLiteral("game_scrollbar"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }));
    // Sections start collapsed. Opening them makes the page much taller than the window, so there
    // is something to scroll.
    for (auto* section : game()->findChildren<SettingsSection*>()) section->toggle();
    // The new height reaches the scroll bar only after the layout has run, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 1000; }));
    SettingRow* row = row_of(game(), "CraftXPMultiplier");
    bar->setValue(0);
    // Both widgets could take the wheel for themselves: the slider and the text field. A delta of
    // -120 is one wheel notch downwards, so the bar has to rise from 0 while the row's value and
    // slider stay at 1.
    for (QWidget* target : {static_cast<QWidget*>(slider(row)), static_cast<QWidget*>(edit(row))})
        turn_wheel(target, -120);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(row->value(), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(slider(row)->position(), 1.0);
}

// A save rewrites the catalogued keys it finds even when nothing was edited, so their values take
// the normal form. Each line found counts: four in the first section and KillXPMultiplier again in
// [Other] make 5.
TEST_F(SettingsPages, SaveWithoutEditsWritesEveryPresentKeyBackAndReportsTheCount) {
    dir.write(GAME_INI,
              "[/Script/ShooterGame.ShooterGameMode]\nKillXPMultiplier=1.0\nbDisableFriendlyFire=True\n"
              "bPvEAllowTribeWar=1\nStructureDamageMultiplier=0.00001\nNotCatalogued=1.0\n"
              "[Other]\nKillXPMultiplier=3\n");
    open_window();
    ASSERT_TRUE(save(game()));

    // KillXPMultiplier in [Other] goes from 3 to 1, because the key has one value on the page and
    // it is written to each of its lines. NotCatalogued keeps its text, and line ends become CRLF.
    const QByteArray expected = crlf(
        "[/Script/ShooterGame.ShooterGameMode]\nKillXPMultiplier=1\nbDisableFriendlyFire=true\n"
        "bPvEAllowTribeWar=1.0\nStructureDamageMultiplier=1e-05\nNotCatalogued=1.0\n[Other]"
        "\nKillXPMultiplier=1\n");
    EXPECT_EQ(dir.read(GAME_INI), expected);
    // The server folder held no copy before, so the one made by the save is identical to the
    // working copy.
    EXPECT_EQ(dir.read(SERVER_DIR + "Game.ini"), expected);
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Information);
    EXPECT_EQ(dir.boxes.shown[0].title, QStringLiteral("提示"));
    EXPECT_EQ(dir.boxes.shown[0].text, QStringLiteral("游戏配置已保存！\n更新了 5 个配置项"));
    ASSERT_FALSE(logged().isEmpty());
    EXPECT_EQ(logged().last(), QStringLiteral("游戏配置保存：更新了 5 个配置项"));
    EXPECT_TRUE(logged().contains(QStringLiteral("已同步到服务器配置目录")));
}

// Pairs what is typed with the exact line the save has to write.
TEST_F(SettingsPages, SaveTurnsEachValueTextIntoANumberOrKeepsItAsText) {
    struct Case {
        const char* key;
        const char* typed;
        const char* written;
    };
    // Text that reads as a number is written in a normal form: 2.50 becomes 2.5, 007 becomes 7, +3
    // becomes 3 and full-width digits become 12. A typed 1.0 keeps its decimal. Text that is no
    // number, such as 1.2.3, abc or nothing at all, is written as it stands.
    const Case cases[] = {
        {"KillXPMultiplier", "2.50", "KillXPMultiplier=2.5"},
        {"HarvestXPMultiplier", "1.0", "HarvestXPMultiplier=1.0"},
        {"CraftXPMultiplier", "007", "CraftXPMultiplier=7"},
        {"GenericXPMultiplier", "+3", "GenericXPMultiplier=3"},
        {"SpecialXPMultiplier", "1.2.3", "SpecialXPMultiplier=1.2.3"},
        {"ExplorerNoteXPMultiplier", "1e-05", "ExplorerNoteXPMultiplier=1e-05"},
        {"BossKillXPMultiplier", "abc", "BossKillXPMultiplier=abc"},
        {"AlphaKillXPMultiplier", "", "AlphaKillXPMultiplier="},
        {"WildKillXPMultiplier", "5000", "WildKillXPMultiplier=5000"},
        {"CaveKillXPMultiplier", "-0.50", "CaveKillXPMultiplier=-0.5"},
        {"TamedKillXPMultiplier", "１２", "TamedKillXPMultiplier=12"},
    };
    // Each key gets a line up front, in the order of the cases, so the save updates lines in place
    // and case i ends up on line i + 1.
    QByteArray file = "[S]\n";
    for (const Case& c : cases) file += QByteArray(c.key) + "=1.0\n";
    dir.write(GAME_INI, file);
    open_window();
    for (const Case& c : cases)
        set_edit(row_of(game(), QString::fromUtf8(c.key)), QString::fromUtf8(c.typed));
    ASSERT_TRUE(save(game()));

    const QList<QByteArray> lines = dir.read(GAME_INI).split('\n');
    // The two extra pieces are the section header and the empty piece after the last newline: 11
    // cases give 13.
    ASSERT_EQ(static_cast<std::size_t>(lines.size()), std::size(cases) + 2);
    // Splitting at \n leaves the \r of each CRLF on its line, so the expected text needs one too.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[i + 1], QByteArray(cases[i].written) + "\r") << cases[i].typed;
}

// A key that stands in two sections has one value: an edit of either row
// shows in the other and is what the save writes.
TEST_F(SettingsPages, TwoRowsOfAKeyShowOneValueAndTheEditOfEitherIsSaved) {
    dir.write(GAME_INI, "[S]\nbDisableFriendlyFire=false\n");
    dir.write(USER_INI, "[S]\nAutoSavePeriodMinutes=15\nKickIdlePlayersPeriod=3600\n");
    open_window();
    // One key is edited in its first row and the other in its second, which covers both directions
    // of the mirroring.
    set_edit(row_of(user(), "AutoSavePeriodMinutes", 0), QStringLiteral("30.0"));
    set_edit(row_of(user(), "KickIdlePlayersPeriod", 1), QStringLiteral("60"));
    // The same rule for a switch, which is changed by a button and not by typing.
    QTest::mouseClick(button(row_of(game(), "bDisableFriendlyFire", 0), "true_button"), Qt::LeftButton);
    // Character for character: the later row writes what was typed in the first.
    EXPECT_EQ(row_of(user(), "AutoSavePeriodMinutes", 1)->value(), QStringLiteral("30.0"));
    EXPECT_EQ(row_of(user(), "KickIdlePlayersPeriod", 0)->value(), QStringLiteral("60"));
    EXPECT_EQ(row_of(game(), "bDisableFriendlyFire", 1)->value(), QStringLiteral("true"));

    ASSERT_TRUE(save(user()));
    ASSERT_TRUE(save(game()));
    EXPECT_EQ(dir.read(USER_INI), crlf("[S]\nAutoSavePeriodMinutes=30.0\nKickIdlePlayersPeriod=60\n"));
    EXPECT_EQ(dir.read(GAME_INI), crlf("[S]\nbDisableFriendlyFire=true\n"));
    ASSERT_EQ(dir.boxes.shown.size(), 2u);
    // The count is of lines written, not of rows: two keys with two rows each still make 2.
    EXPECT_EQ(dir.boxes.shown[0].text, QStringLiteral("用户设置已保存！\n更新了 2 个配置项"));
    EXPECT_TRUE(logged().contains(QStringLiteral("用户设置保存：更新了 2 个配置项")));
}

TEST_F(SettingsPages, SaveThatRewritesNothingShowsTheFailureBox) {
    struct Case {
        const char* name;
        QByteArray working_copy;  // empty: no working copy at all
    };
    // In both cases the rows stand at their defaults and the file offers no line to update.
    // Defaults are not added on their own, so the save has nothing to write and reports failure.
    for (const Case& c : {Case{"missing working copy", {}}, Case{"no catalogued key", "[S]\nOther=1\n"}}) {
        // Each case has its own folder, boxes and program, so one case's files and boxes cannot
        // reach the next.
        TempAppDir case_dir;
        if (!c.working_copy.isEmpty()) case_dir.write(USER_INI, c.working_copy);
        Program case_program(case_dir.context, case_dir.boxes);
        MainWindow& case_window = case_program.window();
        ASSERT_TRUE(show_with_rows(case_window));
        EXPECT_EQ(row_of(case_window.view()->usersettings_page, "MaxPlayers")->value(), QStringLiteral("70"));
        ASSERT_TRUE(save(case_window.view()->usersettings_page)) << c.name;
        ASSERT_EQ(case_dir.boxes.shown.size(), 1u) << c.name;
        EXPECT_EQ(case_dir.boxes.shown[0].kind, Kind::Error) << c.name;
        EXPECT_EQ(case_dir.boxes.shown[0].title, QStringLiteral("错误"));
        EXPECT_EQ(case_dir.boxes.shown[0].text, QStringLiteral("用户设置保存失败！"));
        // The summary line belongs to successful saves only, so the log must not claim one here.
        EXPECT_FALSE(case_window.view()->log_panel->toPlainText().contains(QStringLiteral("用户设置保存：")));
    }
}

TEST_F(SettingsPages, AFailedCopyToTheServerFolderIsShownAsAWarning) {
    dir.write(GAME_INI, "[S]\nKillXPMultiplier=2\n");
    // A folder where the server copy belongs makes the copy fail.
    QDir().mkpath(dir.path(SERVER_DIR + "Game.ini"));
    open_window();
    ASSERT_TRUE(save(game()));

    // The local save stands even though the copy failed, which is why the box is a warning and not
    // an error.
    EXPECT_EQ(dir.read(GAME_INI), crlf("[S]\nKillXPMultiplier=2\n"));
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    const auto& box = dir.boxes.shown[0];
    EXPECT_EQ(box.kind, Kind::Warning);
    EXPECT_EQ(box.title, QStringLiteral("警告"));
    EXPECT_TRUE(
        box.text.startsWith(QStringLiteral("游戏配置已保存到本地文件，更新了 1 个配置项\n"
                                           "但同步到服务器配置目录失败：")))
        << box.text.toStdString();
    // The system's reason for the failure differs between platforms, so it is taken from the log
    // line and then looked for in the box, instead of being spelt out here.
    const QStringList lines = logged();
    const auto copy_line = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("同步到服务器目录失败："));
    });
    // Has to stop the test when the line is absent, as the iterator is dereferenced next.
    ASSERT_NE(copy_line, lines.end());
    const QString description = copy_line->mid(QStringLiteral("同步到服务器目录失败：").size());
    EXPECT_FALSE(description.isEmpty());
    EXPECT_TRUE(box.text.contains(description));
    // The summary still comes last, after the line about the failed copy.
    EXPECT_EQ(logged().last(), QStringLiteral("游戏配置保存：更新了 1 个配置项"));
}

// Ctrl+F goes to the search field of the settings page on screen, and the
// typed text narrows its rows.
TEST_F(SettingsPages, CtrlFGoesToTheSearchOfThePageShown) {
    open_window();
    // Shortcuts and focusWidget() depend on an active window; being visible is not enough.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The game page comes last on purpose: its search field still has the focus when the text is
    // typed after the loop.
    for (SettingsPage* page : {user(), game()}) {
        window->view()->tabs->setCurrentWidget(page);
        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        // The search field's object name starts with the page's own name, unlike those of the
        // buttons.
        auto* search = page->findChild<QLineEdit*>(page == game() ? QStringLiteral("game_search")
                                                                  : QStringLiteral("usersettings_search"));
        ASSERT_NE(search, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), search);
        EXPECT_EQ(search->placeholderText(), QStringLiteral("搜索设置"));
    }
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("killxp"));
    // isHidden() tells whether the row itself was hidden, whatever the state of the widgets around
    // it, so the check does not depend on scrolling.
    EXPECT_FALSE(row_of(game(), "KillXPMultiplier")->isHidden());
    EXPECT_TRUE(row_of(game(), "HarvestXPMultiplier")->isHidden());
}

// A number outside its documented range is marked as typed, and a save is
// refused, naming each such row, until it is back inside.
TEST_F(SettingsPages, ASaveIsRefusedWhileAValueIsOutOfItsRange) {
    const QByteArray file = crlf("[ServerSettings]\nSupplyCrateLootQualityMultiplier=2.0\n");
    dir.write(USER_INI, file);
    open_window();
    SettingRow* quality = row_of(user(), "SupplyCrateLootQualityMultiplier");
    SettingRow* tribute = row_of(user(), "MaxTributeDinos");
    // 9 lies above the range 1 - 5 and 5 lies below a range that has only a lower limit, 20, so
    // both kinds of limit are covered.
    set_edit(quality, QStringLiteral("9"));
    set_edit(tribute, QStringLiteral("5"));
    EXPECT_TRUE(quality->is_out_of_range());
    EXPECT_TRUE(tribute->is_out_of_range());

    // Clicked without save(), because a refusal is expected to show its box before the click
    // returns and there is no finished save to wait for.
    QTest::mouseClick(button(user(), "save_button"), Qt::LeftButton);
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].title, QStringLiteral("无法保存"));
    EXPECT_TRUE(dir.boxes.shown[0].text.contains(QStringLiteral("空投品质倍率 超出范围 (1 - 5)")))
        << dir.boxes.shown[0].text.toStdString();
    EXPECT_TRUE(dir.boxes.shown[0].text.contains(QStringLiteral("方舟数据生物栏位 超出范围 (20 - ∞)")));
    // Byte for byte the file from the start: a refused save writes nothing, not even the rows that
    // are in range.
    EXPECT_EQ(dir.read(USER_INI), file);

    // Both limits belong to the range, so exactly 5 and exactly 20 are accepted.
    set_edit(quality, QStringLiteral("5"));
    set_edit(tribute, QStringLiteral("20"));
    EXPECT_FALSE(quality->is_out_of_range());
    ASSERT_TRUE(save(user()));
    // Only the quality line changes. MaxTributeDinos, back at 20, gets no line of its own although
    // its row was edited.
    EXPECT_EQ(dir.read(USER_INI), crlf("[ServerSettings]\nSupplyCrateLootQualityMultiplier=5\n"));
}

// A message of the day is saved as typed and shown as read; a line break,
// which would end its line in the file, is refused.
TEST_F(SettingsPages, TextRowsKeepWhatIsTypedAndRefuseLineBreaks) {
    dir.write(USER_INI, crlf("[ServerSettings]\nXPMultiplier=1\n"));
    open_window();
    SettingRow* message = row_of(user(), "Message");
    // Holds what an INI reader or writer might alter: spaces at both ends, an equals sign, a
    // number with a trailing zero, a semicolon, quotes, and a backslash followed by n, which is
    // two characters and no line break.
    const QString typed = QStringLiteral("  欢迎 = 1.50 ; \"双倍\" \\n 第二行 ");
    set_edit(message, typed);
    EXPECT_EQ(message->value(), typed);
    ASSERT_TRUE(save(user()));
    // The file had no such key, so the save adds it at the end in a section of its own, with a
    // blank line before it.
    const QByteArray saved = crlf("[ServerSettings]\nXPMultiplier=1\n\n[MessageOfTheDay]\nMessage=") + typed.toUtf8() + "\r\n";
    EXPECT_EQ(dir.read(USER_INI), saved);

    // A second program on the same folder reads the file afresh, which shows that the text
    // survives the whole round trip and not just the writing.
    Program again(dir.context, dir.boxes);
    ASSERT_TRUE(show_with_rows(again.window()));
    EXPECT_EQ(row_of(again.window().view()->usersettings_page, "Message")->value(), typed);

    edit(message)->setText(QStringLiteral("第一行\n第二行"));  // as a program could put it there
    // The earlier save left its box in the list; clearing it makes the refusal the only one.
    dir.boxes.shown.clear();
    QTest::mouseClick(button(user(), "save_button"), Qt::LeftButton);
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_TRUE(dir.boxes.shown[0].text.contains(QStringLiteral("消息内容 不能包含换行")));
    EXPECT_EQ(dir.read(USER_INI), saved);
}

// A stat table's cells are keys of their own, each named after its stat.
TEST_F(SettingsPages, StatTableCellsShowAndSaveTheirOwnKeys) {
    // The [8] is part of the key's name, not an index into a list of values.
    dir.write(GAME_INI, crlf("[/Script/ShooterGame.ShooterGameMode]\nPerLevelStatsMultiplier_Player[8]=3.0\n"));
    open_window();
    SettingRow* melee = row_of(game(), "PerLevelStatsMultiplier_Player[8]");
    EXPECT_EQ(melee->label(), QStringLiteral("玩家近战伤害"));
    EXPECT_EQ(melee->value(), QStringLiteral("3"));
    EXPECT_TRUE(melee->toolTip().contains(QStringLiteral("PerLevelStatsMultiplier_Player[8]")));
    // The file lacks this key, so the save adds it at the end of the section that is already
    // there, while the cell that was only shown is written back as 3.
    set_edit(row_of(game(), "PerLevelStatsMultiplier_DinoTamed[5]"), QStringLiteral("2.5"));
    ASSERT_TRUE(save(game()));
    EXPECT_EQ(dir.read(GAME_INI), crlf("[/Script/ShooterGame.ShooterGameMode]\nPerLevelStatsMultiplier_Player[8]=3\n"
                                       "PerLevelStatsMultiplier_DinoTamed[5]=2.5\n"));
}

// Covers updated and added keys in their three combinations. The added count appears in the box
// and the log only when it is not zero, whereas the updated count is given even as 0.
TEST_F(SettingsPages, KeysAddedBySaveAreCountedOnTheirOwnLine) {
    struct Case {
        const char* name;
        bool game_tab;
        QByteArray working_copy;
        const char* key;
        const char* typed;
        QByteArray written;
        const char* box;
        const char* log;
    };
    // In the first case MaxPlayers is updated where it stands, in [ServerSettings]. In the last
    // case the file lacks it, so it goes into a new [/Script/Engine.GameSession] section. An
    // existing line wins over the section a new key would get.
    const Case cases[] = {
        {"no key added", false, "[ServerSettings]\nMaxPlayers=70\n", "MaxPlayers", "20",
         crlf("[ServerSettings]\nMaxPlayers=20\n"), "用户设置已保存！\n更新了 1 个配置项",
         "用户设置保存：更新了 1 个配置项"},
        {"a key added to its section", true, "[/Script/ShooterGame.ShooterGameMode]\nKillXPMultiplier=2\n",
         "HarvestXPMultiplier", "3",
         crlf("[/Script/ShooterGame.ShooterGameMode]\nKillXPMultiplier=2\nHarvestXPMultiplier=3\n"),
         "游戏配置已保存！\n更新了 1 个配置项\n新增了 1 个配置项",
         "游戏配置保存：更新了 1 个配置项，新增了 1 个配置项"},
        {"only a key added, in a section of its own", false, "[ServerSettings]\nRCONEnabled=True\n",
         "MaxPlayers", "20",
         crlf("[ServerSettings]\nRCONEnabled=True\n\n[/Script/Engine.GameSession]\nMaxPlayers=20\n"),
         "用户设置已保存！\n更新了 0 个配置项\n新增了 1 个配置项",
         "用户设置保存：更新了 0 个配置项，新增了 1 个配置项"},
    };
    for (const Case& c : cases) {
        TempAppDir case_dir;
        const QString file = c.game_tab ? GAME_INI : USER_INI;
        case_dir.write(file, c.working_copy);
        Program case_program(case_dir.context, case_dir.boxes);
        MainWindow& case_window = case_program.window();
        ASSERT_TRUE(show_with_rows(case_window));
        SettingsPage* tab = c.game_tab ? case_window.view()->game_page : case_window.view()->usersettings_page;
        set_edit(row_of(tab, QString::fromUtf8(c.key)), QString::fromUtf8(c.typed));
        ASSERT_TRUE(save(tab)) << c.name;
        EXPECT_EQ(case_dir.read(file), c.written) << c.name;
        ASSERT_EQ(case_dir.boxes.shown.size(), 1u) << c.name;
        EXPECT_EQ(case_dir.boxes.shown[0].kind, Kind::Information) << c.name;
        EXPECT_EQ(case_dir.boxes.shown[0].text, QString::fromUtf8(c.box)) << c.name;
        // Checks the end of the log, newline included, so the summary has to be both complete and
        // last.
        EXPECT_TRUE(
            case_window.view()->log_panel->toPlainText().endsWith(QString::fromUtf8(c.log) + QLatin1Char('\n')))
            << c.name;
    }
}

// An existing server copy is edited key by key and not replaced by the working copy, so lines that
// only the server has, such as RCONEnabled, survive.
TEST_F(SettingsPages, SaveEditsTheServerCopyAndKeepsItsOtherLines) {
    dir.write(USER_INI, "[ServerSettings]\nMaxPlayers=70\n");
    // Deliberately without a newline at the end and with MaxPlayers in another section than in the
    // working copy.
    dir.write(
        SERVER_DIR + "GameUserSettings.ini",
        "[ServerSettings]\nRCONEnabled=True\nServerPVE=False\n[/Script/Engine.GameSession]\nMaxPlayers=70");
    open_window();
    set_edit(row_of(user(), "MaxPlayers"), QStringLiteral("20"));
    set_edit(row_of(user(), "XPMultiplier"), QStringLiteral("2.0"));
    ASSERT_TRUE(save(user()));
    // Compared without crlf(): the server copy keeps its bare \n and its missing final newline.
    // XPMultiplier is added at the end of [ServerSettings], before the next header, and MaxPlayers
    // changes in the section where the server has it.
    EXPECT_EQ(dir.read(SERVER_DIR + "GameUserSettings.ini"),
              "[ServerSettings]\nRCONEnabled=True\nServerPVE=false\nXPMultiplier=2.0\n"
              "[/Script/Engine.GameSession]\nMaxPlayers=20");
    // The counts describe the working copy, with MaxPlayers updated and XPMultiplier added. In the
    // server copy ServerPVE was rewritten as well, but that is not reported.
    EXPECT_EQ(dir.boxes.shown.at(0).text,
              QStringLiteral("用户设置已保存！\n更新了 1 个配置项\n新增了 1 个配置项"));
}

TEST_F(SettingsPages, AWorkingCopyHeldByAnotherProgramGetsItsOwnBox) {
    QWidget page;
    // Returns the "in use" result straight away, so the box can be tested without another program
    // really holding a file.
    auto* tab = tab_with_writer(page, [](const IniValueMap&, const PathTable&, const Log&) {
        return IniSaveResult{SAVE_FILE_IN_USE, std::nullopt};
    });
    ASSERT_TRUE(save(tab));
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Error);
    EXPECT_EQ(dir.boxes.shown[0].title, QStringLiteral("保存失败"));
    EXPECT_EQ(dir.boxes.shown[0].text,
              QStringLiteral("GameUserSettings.ini 文件被其他程序占用！\n\n请先完成以下操作后重试：\n"
                             "1. 停止游戏服务器\n2. 关闭可能打开 GameUserSettings.ini 的编辑器\n"
                             "3. 确保没有其他程序正在使用该文件"));
}

// ---- saving off the UI thread -----------------------------------------------

// Boxes that also note the log panel's lines at the moment each box shows.
class BoxesNotingTheLog : public RecordingMessageBoxes {
public:
    // Has to be set before the first box shows, since calling an empty std::function throws.
    std::function<QStringList()> log;
    // Entry i belongs to box i of `shown`. That holds as long as only information and error boxes
    // appear, the two kinds that are noted.
    std::vector<QStringList> log_at_box;

    void information(const QString& title, const QString& text) override {
        // Taken before the base class records the box, so the snapshot has exactly the lines
        // logged up to then.
        log_at_box.push_back(log());
        RecordingMessageBoxes::information(title, text);
    }
    void error(const QString& title, const QString& text) override {
        log_at_box.push_back(log());
        RecordingMessageBoxes::error(title, text);
    }
};

TEST_F(SettingsPages, TheWritersLinesComeFirstThenTheBoxThenTheSuccessLine) {
    dir.write(GAME_INI, "[S]\nKillXPMultiplier=2\n");
    BoxesNotingTheLog boxes;
    // Reads the fixture's window when it is called, not now, so it can be set before the window
    // exists.
    boxes.log = [this] { return logged(); };
    open_window(&boxes);

    // Spelt out instead of calling save(), because the state between the press and the report is
    // checked as well.
    QSignalSpy finished(game(), &SettingsPage::save_finished);
    QTest::mouseClick(button(game(), "save_button"), Qt::LeftButton);
    // The press returns before the save reports: lines and box come through the event loop.
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(logged().isEmpty());
    // The disabled button shows that a save is under way.
    EXPECT_FALSE(button(game(), "save_button")->isEnabled());
    ASSERT_TRUE(finished.wait());

    const QStringList writer_lines = {
        QStringLiteral("开始保存游戏配置..."),
        "Game.ini 路径: " + QDir::toNativeSeparators(dir.path(GAME_INI)),
        QStringLiteral("成功读取 Game.ini，准备更新 1 个配置项"),
        QStringLiteral("尝试写入 Game.ini..."),
        QStringLiteral("已更新 Game.ini：1 个配置项"),
        QStringLiteral("已同步到服务器配置目录"),
    };
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("游戏配置已保存！\n更新了 1 个配置项"));
    // The box appears after the writer's six lines and before the summary, which the next check
    // finds as the seventh.
    EXPECT_EQ(boxes.log_at_box[0], writer_lines);
    EXPECT_EQ(logged(), writer_lines + QStringList{QStringLiteral("游戏配置保存：更新了 1 个配置项")});
    EXPECT_TRUE(button(game(), "save_button")->isEnabled());
    EXPECT_EQ(dir.read(GAME_INI), crlf("[S]\nKillXPMultiplier=2\n"));

    // A failed save, too, logs the writer's lines before its box.
    QFile::remove(dir.path(GAME_INI));
    ASSERT_TRUE(save(game()));
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].kind, Kind::Error);
    // Skips the seven lines of the first save, the six from the writer and the summary, to leave
    // those of the failed one.
    EXPECT_EQ(boxes.log_at_box[1].mid(7),
              QStringList({QStringLiteral("开始保存游戏配置..."),
                           "Game.ini 路径: " + QDir::toNativeSeparators(dir.path(GAME_INI)),
                           "错误：找不到 Game.ini 文件：" + QDir::toNativeSeparators(dir.path(GAME_INI))}));
    // Nothing is logged after the error box, so a failed save gets no summary line.
    EXPECT_EQ(logged(), boxes.log_at_box[1]);
}

TEST_F(SettingsPages, TheWindowKeepsRunningWhileASaveWaitsForItsFile) {
    // An ordinary file at first, since opening the window reads it. Only the save is meant to meet
    // the pipe.
    dir.write(USER_INI, "[S]\n");
    open_window();
    // The working copy becomes a pipe that only a timer on the UI thread fills:
    // the save can finish only if the event loop runs while the writer waits.
    const QString pipe = dir.path(USER_INI);
    ASSERT_TRUE(QFile::remove(pipe));
    if (!make_named_pipe(pipe)) GTEST_SKIP() << "no named pipe can stand in for a file here";
    // Roughly 750 KB, far more than a pipe usually buffers, so the writing below can finish only
    // while the save is reading at the other end.
    QByteArray content = "[ServerSettings]\r\n";
    for (int i = 0; i < 20000; ++i)
        content += "; line " + QByteArray::number(i) + " of a large working copy\r\n";
    content += "MaxPlayers=8\r\n";

    QSignalSpy finished(user(), &SettingsPage::save_finished);
    QTest::mouseClick(button(user(), "save_button"), Qt::LeftButton);
    bool fed_during_the_save = false;
    // Runs only once the event loop turns, which here happens inside finished.wait(), after the
    // save has started.
    QTimer::singleShot(0, [&] {
        QFile writer(pipe);
        // The button is checked first: if the save were already over, the short circuit would keep
        // the pipe from being opened with nobody reading it.
        fed_during_the_save = !button(user(), "save_button")->isEnabled() &&
                              writer.open(QIODevice::WriteOnly) && writer.write(content) == content.size() &&
                              writer.flush();
    });
    ASSERT_TRUE(finished.wait());

    EXPECT_TRUE(fed_during_the_save);
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].text, QStringLiteral("用户设置已保存！\n更新了 1 个配置项"));
    QByteArray expected = content;
    // The page was filled when the file had no MaxPlayers, so its row shows the default 70, and
    // the save writes that over the 8 that came through the pipe.
    expected.replace("MaxPlayers=8", "MaxPlayers=70");
    EXPECT_EQ(dir.read(USER_INI), expected);
    EXPECT_EQ(dir.read(SERVER_DIR + "GameUserSettings.ini"), expected);
}

TEST_F(SettingsPages, APressWhileTheTabSavesIsIgnored) {
    // A writer that counts its runs and waits until the test lets it go on.
    std::atomic<int> runs{0};
    // `started` tells the test that a writer is running, and `go_on` holds that writer until the
    // test lets it finish.
    QSemaphore started;
    QSemaphore go_on;
    QWidget page;
    auto* tab = tab_with_writer(page, [&](const IniValueMap&, const PathTable&, const Log& log) {
        // The run number goes into the log line, so a second run would show there as well as in
        // the counter.
        log(QStringLiteral("写入 %1").arg(++runs));
        started.release();
        go_on.acquire();
        return IniSaveResult{1, std::nullopt};
    });
    QSignalSpy finished(tab, &SettingsPage::save_finished);
    QTest::mouseClick(button(tab, "save_button"), Qt::LeftButton);
    // Blocks the UI thread until the writer has begun. That works only because the writer runs on
    // another thread.
    started.acquire();  // the first save's writer is running
    EXPECT_FALSE(button(tab, "save_button")->isEnabled());
    // Tries both ways in: the disabled button and a direct call to save(), which has to turn the
    // request away itself.
    QTest::mouseClick(button(tab, "save_button"), Qt::LeftButton);
    tab->save();
    // One permit for each of the three attempts. If an ignored one ran after all, it would finish
    // and be counted instead of hanging the test. The permits left over let the later save
    // through.
    go_on.release(3);
    ASSERT_TRUE(finished.wait());
    // Let any further save run to its end and report.
    background_threads().waitForDone();
    // Delivers reports that background threads have queued for the UI thread, so an extra
    // save_finished would be counted below.
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(runs, 1);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.log_lines,
              QStringList({QStringLiteral("写入 1"), QStringLiteral("用户设置保存：更新了 1 个配置项")}));

    // Once the save has reported, the button saves again.
    EXPECT_TRUE(button(tab, "save_button")->isEnabled());
    // The writer finds a permit left from the release above, so it does not wait this time.
    ASSERT_TRUE(save(tab));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(dir.boxes.shown.size(), 2u);
}

TEST_F(SettingsPages, ResetAfterConfirmationRestoresEveryRowAndTouchesNoFile) {
    const QByteArray file = "[S]\nKillXPMultiplier=3\nbUseCorpseLocator=false\n";
    dir.write(GAME_INI, file);
    open_window();
    // An edit that is not saved, to show that a reset discards it along with the values read from
    // the file.
    set_edit(row_of(game(), "LootQualityMultiplier"), QStringLiteral("9"));

    // The answer to the next question box: false declines. The row then keeps the file's 3 and
    // nothing is logged.
    dir.boxes.answers = {false};
    QTest::mouseClick(button(game(), "reset_button"), Qt::LeftButton);
    EXPECT_EQ(row_of(game(), "KillXPMultiplier")->value(), QStringLiteral("3"));
    EXPECT_TRUE(logged().isEmpty());

    dir.boxes.answers = {true};
    QTest::mouseClick(button(game(), "reset_button"), Qt::LeftButton);
    // Both presses asked, so the declined question counts too and the confirmed one is at index 1.
    ASSERT_EQ(dir.boxes.shown.size(), 2u);
    EXPECT_EQ(dir.boxes.shown[1].kind, Kind::Question);
    EXPECT_EQ(dir.boxes.shown[1].title, QStringLiteral("确认重置"));
    EXPECT_EQ(dir.boxes.shown[1].text, QStringLiteral("确定要重置所有配置为默认值吗？"));
    EXPECT_EQ(row_of(game(), "KillXPMultiplier")->value(), QStringLiteral("1"));
    EXPECT_EQ(row_of(game(), "bUseCorpseLocator")->value(), QStringLiteral("true"));
    EXPECT_EQ(row_of(game(), "LootQualityMultiplier")->value(), QStringLiteral("1"));
    EXPECT_EQ(logged(), QStringList{QStringLiteral("已重置所有配置为默认值")});

    dir.boxes.answers = {true};
    QTest::mouseClick(button(user(), "reset_button"), Qt::LeftButton);
    EXPECT_EQ(logged().last(), QStringLiteral("已重置所有用户设置为默认值"));
    // Closes the window before the files are compared, so that a write during shutdown would be
    // noticed too.
    program.reset();
    EXPECT_EQ(dir.read(GAME_INI), file);
    EXPECT_FALSE(QFileInfo::exists(dir.path(SERVER_DIR + "Game.ini")));
}

// ---- the server copy at start-up and on the load button ---------------------

TEST_F(SettingsPages, StartUpLogsTheKeysTheServerCopiesSetDifferently) {
    // The twelve keys of the first section differ; the key spelt otherwise,
    // the key the working copy lacks at its default and the uncatalogued one do not.
    QByteArray server_game_ini = "[/Script/ShooterGame.ShooterGameMode]\n";
    // The working copy lacks these keys, so their defaults are what the server's 2 is compared
    // with, and each of them differs.
    for (const CatalogueOption& option : game_ini_catalogue().front().options)
        server_game_ini += option.key.toUtf8() + "=2\n";
    // None of these may be reported: 1 and 1.0 are the same number, the second key is missing
    // locally but equals its default, and the third is in no catalogue although its values differ.
    server_game_ini += "HarvestAmountMultiplier=1\nDinoHarvestingDamageMultiplier=1.0\nUnknownKey=9\n";
    dir.write(SERVER_DIR + "Game.ini", server_game_ini);
    dir.write(GAME_INI, "[/Script/ShooterGame.ShooterGameMode]\nHarvestAmountMultiplier=1.0\nUnknownKey=1\n");
    dir.write(SERVER_DIR + "GameUserSettings.ini",
              "[ServerSettings]\nServerPVE=true\n[/Script/Engine.GameSession]\nMaxPlayers=20\n");
    // MaxPlayers stands in different sections in the two files and is still compared, 70 against
    // 20. ServerPVE differs as true against False.
    dir.write(USER_INI, "[ServerSettings]\nMaxPlayers=70\nServerPVE=False\n");
    open_window();
    // One line per file, with the full count but at most ten names: Game.ini has 12 differences,
    // so its list breaks off after the tenth and ends in 等.
    EXPECT_EQ(
        logged(),
        QStringList({QStringLiteral("服务器配置中的 Game.ini 有 12 个配置项与本地副本不同：KillXPMultiplier, "
                                    "HarvestXPMultiplier, CraftXPMultiplier, GenericXPMultiplier, "
                                    "SpecialXPMultiplier, ExplorerNoteXPMultiplier, BossKillXPMultiplier, "
                                    "AlphaKillXPMultiplier, WildKillXPMultiplier, CaveKillXPMultiplier 等"),
                     QStringLiteral("服务器配置中的 GameUserSettings.ini 有 2 个配置项与本地副本不同："
                                    "ServerPVE, MaxPlayers")}));
}

TEST_F(SettingsPages, LoadButtonShowsTheServerCopysValuesAndWritesNothing) {
    const QByteArray working_copy =
        "[/Script/ShooterGame.ShooterGameMode]\nKillXPMultiplier=2\nHarvestXPMultiplier=3\n";
    // One key the working copy also has, one it lacks and one in no catalogue. HarvestXPMultiplier
    // is missing here, so its row has to keep the working copy's 3.
    const QByteArray server_copy =
        "[/Script/ShooterGame.ShooterGameMode]\n"
        "KillXPMultiplier=5\nbDisableFriendlyFire=True\nUnknownKey=1\n";
    dir.write(GAME_INI, working_copy);
    dir.write(SERVER_DIR + "Game.ini", server_copy);
    open_window();
    QTest::mouseClick(button(game(), "load_button"), Qt::LeftButton);

    SettingRow* kill = row_of(game(), "KillXPMultiplier");
    EXPECT_EQ(kill->value(), QStringLiteral("5"));
    // The number, the slider and the label are separate widgets, and loading has to move them
    // together.
    EXPECT_DOUBLE_EQ(slider(kill)->position(), 5.0);
    EXPECT_EQ(kill->findChild<QLabel*>(QStringLiteral("value_label"))->text(), QStringLiteral("5"));
    EXPECT_EQ(row_of(game(), "HarvestXPMultiplier")->value(), QStringLiteral("3"))
        << "not in the server copy";
    for (int occurrence : {0, 1}) {
        SettingRow* toggle = row_of(game(), "bDisableFriendlyFire", occurrence);
        EXPECT_EQ(toggle->value(), QStringLiteral("true"));
        EXPECT_TRUE(button(toggle, "true_button")->isChecked());
    }
    EXPECT_TRUE(dir.boxes.shown.empty());
    // Counts keys, not rows: bDisableFriendlyFire fills two rows but counts once, and UnknownKey
    // is left out.
    EXPECT_EQ(logged().last(), QStringLiteral("已从服务器配置载入 Game.ini：2 个配置项（尚未保存）"));
    EXPECT_EQ(dir.read(GAME_INI), working_copy);
    EXPECT_EQ(dir.read(SERVER_DIR + "Game.ini"), server_copy);

    // Only this save carries the loaded values into the working copy, where the key it lacked is
    // added at the end of its section.
    ASSERT_TRUE(save(game()));
    EXPECT_EQ(dir.read(GAME_INI), crlf("[/Script/ShooterGame.ShooterGameMode]\nKillXPMultiplier=5\n"
                                       "HarvestXPMultiplier=3\nbDisableFriendlyFire=true\n"));
}

TEST_F(SettingsPages, LoadButtonWithoutAReadableServerCopyWarnsAndChangesNothing) {
    struct Case {
        const char* name;
        QByteArray server_copy;  // empty: none
        QString text;
    };
    // The order matters: the second case creates the server file, which stays, so the "missing"
    // case has to run first. The byte FF never occurs in valid UTF-8.
    const Case cases[] = {
        {"missing",
         {},
         "未找到服务器配置文件：" + QDir::toNativeSeparators(dir.path(SERVER_DIR + "GameUserSettings.ini"))},
        {"not UTF-8", "[ServerSettings]\nMaxPlayers=5\n\xFF\n",
         QStringLiteral("无法读取服务器配置文件：文件不是有效的 UTF-8 文本")},
    };
    dir.write(USER_INI, "[ServerSettings]\nMaxPlayers=30\n");
    open_window();
    for (const Case& c : cases) {
        if (!c.server_copy.isEmpty()) dir.write(SERVER_DIR + "GameUserSettings.ini", c.server_copy);
        dir.boxes.shown.clear();
        QTest::mouseClick(button(user(), "load_button"), Qt::LeftButton);
        ASSERT_EQ(dir.boxes.shown.size(), 1u) << c.name;
        EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Warning) << c.name;
        EXPECT_EQ(dir.boxes.shown[0].title, QStringLiteral("警告")) << c.name;
        EXPECT_EQ(dir.boxes.shown[0].text, c.text) << c.name;
        // 30 is the working copy's value, neither the default 70 nor the 5 in the unreadable file,
        // so a partial load would show.
        EXPECT_EQ(row_of(user(), "MaxPlayers")->value(), QStringLiteral("30")) << c.name;
    }
    EXPECT_TRUE(logged().isEmpty());
}

// A fake editor in the path table in place of the system's.
class OpenInEditor : public SettingsPages {
protected:
    // Runs before the test body and so before open_window, which means the program is built with
    // the fake editor already in its path table.
    void SetUp() override {
        // The space in the folder name checks that the program's path is not split when it is
        // started.
        editor = dir.path(QStringLiteral("fake bin/editor.exe"));
        install_fake_program(editor);
        dir.context.paths.text_editor_program = editor;
    }
    void TearDown() override { remove_fake_program(editor); }

    QString editor;
};

TEST_F(OpenInEditor, OpensTheServerCopyWhenItExistsElseTheWorkingCopy) {
    dir.write(GAME_INI, "[S]\n");
    dir.write(SERVER_DIR + "Game.ini", "[S]\n");
    // The user settings get no server copy, so the two buttons cover both choices.
    dir.write(USER_INI, "[S]\n");
    open_window();

    QTest::mouseClick(button(game(), "open_button"), Qt::LeftButton);
    // Waiting for the first run before the second click fixes the order, so runs[0] belongs to the
    // game page.
    ASSERT_TRUE(wait_for_fake_runs(editor, 1));
    QTest::mouseClick(button(user(), "open_button"), Qt::LeftButton);
    ASSERT_TRUE(wait_for_fake_runs(editor, 2));

    const QString server_copy = QDir::toNativeSeparators(dir.path(SERVER_DIR + "Game.ini"));
    const QString working_copy = QDir::toNativeSeparators(dir.path(USER_INI));
    const auto runs = fake_program_runs(editor);
    // The server path contains spaces and still has to arrive as a single argument.
    EXPECT_EQ(runs[0].args, QStringList{server_copy});
    EXPECT_EQ(runs[1].args, QStringList{working_copy});
    EXPECT_EQ(logged(), (QStringList{"已打开：" + server_copy, "已打开：" + working_copy}));
    EXPECT_TRUE(dir.boxes.shown.empty());
}

// With no file to open, the box names both places that were tried, the editor is not started and
// nothing is logged.
TEST_F(OpenInEditor, NamesBothPathsWhenNeitherCopyExists) {
    open_window();
    QTest::mouseClick(button(user(), "open_button"), Qt::LeftButton);
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Error);
    EXPECT_EQ(dir.boxes.shown[0].title, QStringLiteral("错误"));
    EXPECT_EQ(dir.boxes.shown[0].text,
              "找不到 GameUserSettings.ini 文件\n服务器路径：" +
                  QDir::toNativeSeparators(dir.path(SERVER_DIR + "GameUserSettings.ini")) + "\n项目路径：" +
                  QDir::toNativeSeparators(dir.path(USER_INI)));
    EXPECT_TRUE(fake_program_runs(editor).empty());
    EXPECT_TRUE(logged().isEmpty());
}

TEST_F(OpenInEditor, AnEditorThatCannotStartIsLoggedAndShown) {
    dir.write(GAME_INI, "[S]\n");
    open_window();
    // Removed only after the window is open, so it is the start itself that fails. The file
    // exists, which rules out the "not found" box.
    remove_fake_program(editor);  // nothing where the path table names the editor
    QTest::mouseClick(button(game(), "open_button"), Qt::LeftButton);
    // Has to stop the test when the log is empty, because its first line is read next.
    ASSERT_EQ(logged().size(), 1);
    EXPECT_TRUE(is_failure_line(logged()[0], QStringLiteral("打开 Game.ini 失败："),
                                QStringLiteral("No such file or directory")));
    ASSERT_EQ(dir.boxes.shown.size(), 1u);
    EXPECT_EQ(dir.boxes.shown[0].kind, Kind::Error);
    EXPECT_EQ(dir.boxes.shown[0].title, QStringLiteral("错误"));
    // Box and log open with different words but have to give the same reason from the system.
    EXPECT_TRUE(is_failure_line(dir.boxes.shown[0].text, QStringLiteral("无法打开 Game.ini："),
                                QStringLiteral("No such file or directory")));
}

}  // namespace
