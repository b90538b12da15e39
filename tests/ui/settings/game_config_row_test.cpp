/*
 * Checks the editor row for one game setting, in its numeric form (entry, slider and value label)
 * and its toggle form (a True and a False button). The fixture's helpers build numeric rows and
 * edit the entry through key presses and the clipboard, so changes arrive as a user would make
 * them. Tests then compare the row's parts, since the entry holds the exact text while the slider
 * and label follow the last usable number. The kind of the default value decides which form a row
 * takes.
 */
#include "ui/settings/game_config_row.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <limits>

namespace {

// Makes a whole-number value, so a test can set a whole default such as 300 beside a decimal one
// such as 100.5.
WholeNumber whole(qint64 value) { return WholeNumber(value); }

class Rows : public ::testing::Test {
protected:
    // Leaving out the current value stands for a key absent from the file; the row then shows its
    // default.
    GameConfigRow* numeric(const IniValue& default_val, std::optional<IniValue> current = std::nullopt) {
        return new GameConfigRow(QStringLiteral("Key"), QStringLiteral("倍率"), default_val, &frame,
                                 std::move(current));
    }

    // Sends one key at a time, so the row reacts to each partial text: "150" passes through "1"
    // and "15". The keys add to what the entry already holds, so tests call clear() first to
    // replace it.
    void type(GameConfigRow* row, const QString& text) {
        row->entry->setFocus();
        QTest::keyClicks(row->entry, text);
    }

    // Replaces the whole text in one step. Typing "1e400" would pass through "1", a valid number
    // that would move the slider before the bad text was complete.
    void paste(GameConfigRow* row, const QString& text) {
        QApplication::clipboard()->setText(text);
        row->entry->setFocus();
        row->entry->selectAll();
        QTest::keyClick(row->entry, Qt::Key_V, Qt::ControlModifier);
    }

    void clear(GameConfigRow* row) {
        row->entry->selectAll();
        QTest::keyClick(row->entry, Qt::Key_Backspace);
    }

    QWidget frame;
};

// The entry and get_value() give back the file's text even when it is out of range or no number.
// The slider is held between 0 and its maximum, while the label shows the unclipped number. Text
// that gives no finite number leaves slider and label at the default.
TEST_F(Rows, NumericRowShowsTheFileValueAndClipsOnlyTheSlider) {
    struct Case {
        const char* name;
        IniValue default_val;
        std::optional<IniValue> current;
        QString entry;
        double slider;
        QString label;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // With default 1.0 the slider ends at 100, so 5000 puts it at 100 while entry and label read
    // 5000. With default 60.0 an infinite file value shows "inf" in the entry, but slider and
    // label stay at 60. The last two cases pin the number format: 0.00001 takes an exponent, 1e20
    // is written out in digits.
    const Case cases[] = {
        {"file 1", 1.0, IniValue(1.0), "1", 1.0, "1"},
        {"beyond the slider", 1.0, IniValue(5000.0), "5000", 100.0, "5000"},
        {"below the slider", 1.0, IniValue(-3.5), "-3.5", 0.0, "-3.5"},
        {"text", 1.0, IniValue(QStringLiteral("abc")), "abc", 1.0, "1"},
        {"empty text", 1.0, IniValue(QString()), "", 1.0, "1"},
        {"boolean in the file", 1.0, IniValue(true), "True", 1.0, "1"},
        {"infinity in the file", 60.0, IniValue(inf), "inf", 60.0, "60"},
        {"absent, decimal default", 0.2, std::nullopt, "0.2", 0.2, "0.2"},
        {"absent, whole default", IniValue(whole(604800)), std::nullopt, "604800", 604800.0, "604800"},
        {"tiny", 1.0, IniValue(0.00001), "1e-05", 0.00001, "1e-05"},
        {"huge", 1.0, IniValue(1e20), "100000000000000000000", 100.0, "100000000000000000000"},
    };
    for (const Case& c : cases) {
        GameConfigRow* row = numeric(c.default_val, c.current);
        EXPECT_FALSE(row->is_bool) << c.name;
        EXPECT_EQ(row->entry->text(), c.entry) << c.name;
        EXPECT_EQ(row->get_value(), c.entry) << c.name;
        EXPECT_DOUBLE_EQ(row->slider->position(), c.slider) << c.name;
        EXPECT_EQ(row->value_label->text(), c.label) << c.name;
    }
}

TEST_F(Rows, SliderRangeFollowsTheDefault) {
    struct Case {
        IniValue default_val;
        double maximum;
    };
    // The maximum is twice the default once the default exceeds 100, and 100 otherwise. So 100.5
    // gives 201, while 100 stays at 100 rather than 200 and 60 does not become 120.
    const Case cases[] = {
        {whole(300), 600},     {whole(100), 100},        {100.5, 201},   {60.0, 100}, {1.0, 100}, {0.2, 100},
        {whole(10500), 21000}, {whole(604800), 1209600}, {whole(0), 100}};
    for (const Case& c : cases) {
        GameConfigRow* row = numeric(c.default_val);
        EXPECT_DOUBLE_EQ(row->slider->maximum_position(), c.maximum);
    }
}

TEST_F(Rows, TypingMovesSliderAndLabelButNeverRewritesTheEntry) {
    GameConfigRow* row = numeric(1.0);
    clear(row);
    type(row, QStringLiteral("150"));
    EXPECT_EQ(row->entry->text(), QStringLiteral("150"));
    EXPECT_DOUBLE_EQ(row->slider->position(), 100.0);
    EXPECT_EQ(row->value_label->text(), QStringLiteral("150"));

    // An empty entry is no number, so slider and label keep the state left by 150.
    clear(row);
    EXPECT_EQ(row->get_value(), QString());
    EXPECT_DOUBLE_EQ(row->slider->position(), 100.0);
    EXPECT_EQ(row->value_label->text(), QStringLiteral("150"));

    // The lone "-" typed first changes nothing; the full -5 then clips the slider to 0 while the
    // label keeps the sign.
    type(row, QStringLiteral("-5"));
    EXPECT_EQ(row->entry->text(), QStringLiteral("-5"));
    EXPECT_DOUBLE_EQ(row->slider->position(), 0.0);
    EXPECT_EQ(row->value_label->text(), QStringLiteral("-5"));

    clear(row);
    // "0." already counts as 0, but the entry must keep its point. If the row rewrote it to "0",
    // the next key would give "05" instead of "0.5".
    type(row, QStringLiteral("0."));
    EXPECT_EQ(row->entry->text(), QStringLiteral("0."));
    EXPECT_EQ(row->value_label->text(), QStringLiteral("0"));
    type(row, QStringLiteral("5"));
    EXPECT_EQ(row->entry->text(), QStringLiteral("0.5"));
    EXPECT_DOUBLE_EQ(row->slider->position(), 0.5);
    EXPECT_EQ(row->value_label->text(), QStringLiteral("0.5"));

    // None of these is a finite number; 1e400 overflows a double. Each must stay in the entry as
    // pasted, with slider and label still at the 0.5 typed before.
    for (const char* text : {"0.5e", "abc", "1e400", "nan", "-inf", "-", ".", "1_"}) {
        paste(row, QString::fromLatin1(text));
        EXPECT_EQ(row->get_value(), QString::fromLatin1(text));
        EXPECT_DOUBLE_EQ(row->slider->position(), 0.5) << text;
        EXPECT_EQ(row->value_label->text(), QStringLiteral("0.5")) << text;
    }
}

TEST_F(Rows, UserMovesOfTheSliderWriteEntryAndLabel) {
    GameConfigRow* row = numeric(1.0);
    frame.show();
    // Any change of the slider's ticks not made by the row is a user move.
    row->slider->setValue(4200);
    // The slider counts 100 ticks to the unit, so 4200 ticks read as 42.
    EXPECT_EQ(row->entry->text(), QStringLiteral("42"));
    EXPECT_EQ(row->value_label->text(), QStringLiteral("42"));

    row->slider->setFocus();
    // An arrow key moves by one whole unit, not by one tick.
    QTest::keyClick(row->slider, Qt::Key_Right);
    EXPECT_EQ(row->entry->text(), QStringLiteral("43"));

    // A click in the groove lands between whole numbers; the entry takes the
    // fraction in full and agrees with the slider.
    QTest::mouseClick(row->slider, Qt::LeftButton, {},
                      QPoint(row->slider->width() / 3, row->slider->height() / 2));
    // Proves the click moved the slider; otherwise the checks below would just compare the old
    // state with itself.
    ASSERT_NE(row->entry->text(), QStringLiteral("43"));
    // Compared exactly, so the entry's text must carry enough digits to read back as the very same
    // double.
    EXPECT_EQ(row->entry->text().toDouble(), row->slider->position());
    EXPECT_EQ(row->value_label->text(), row->entry->text());
}

TEST_F(Rows, ToggleRowKeepsItsBuiltTextUntilClicked) {
    struct Case {
        IniValue current;
        QString value_text;
        bool true_pressed;
    };
    // The text is lower-cased but otherwise kept: "Yes" becomes "yes" and 1.0 stays "1.0". The
    // True button is pressed for "true" alone; other values press False without turning the value
    // into "false".
    const Case cases[] = {{IniValue(QStringLiteral("TRUE")), "true", true},
                          {IniValue(true), "true", true},
                          {IniValue(false), "false", false},
                          {IniValue(1.0), "1.0", false},
                          {IniValue(QStringLiteral("Yes")), "yes", false}};
    for (const Case& c : cases) {
        auto* row =
            new GameConfigRow(QStringLiteral("bFlag"), QStringLiteral("开关"), false, &frame, c.current);
        EXPECT_TRUE(row->is_bool);
        EXPECT_EQ(row->get_value(), c.value_text);
        EXPECT_EQ(row->true_button->isChecked(), c.true_pressed) << c.value_text.toStdString();
        EXPECT_EQ(row->false_button->isChecked(), !c.true_pressed) << c.value_text.toStdString();
    }
}

TEST_F(Rows, ToggleButtonsLatchTheirPressedLook) {
    // Starting from "1.0" means neither button's text is the value yet, so the first click has to
    // write it.
    auto* row =
        new GameConfigRow(QStringLiteral("bFlag"), QStringLiteral("开关"), false, &frame, IniValue(1.0));
    frame.show();
    QTest::mouseClick(row->true_button, Qt::LeftButton);
    EXPECT_EQ(row->get_value(), QStringLiteral("true"));
    // A second click on the pressed button must not release it, or neither button would be down.
    QTest::mouseClick(row->true_button, Qt::LeftButton);
    EXPECT_TRUE(row->true_button->isChecked());
    EXPECT_FALSE(row->false_button->isChecked());
    QTest::mouseClick(row->false_button, Qt::LeftButton);
    EXPECT_EQ(row->get_value(), QStringLiteral("false"));
    EXPECT_FALSE(row->true_button->isChecked());
    EXPECT_TRUE(row->false_button->isChecked());
}

// Reset goes to the default given at construction, not to the value read from the file.
TEST_F(Rows, ResetRestoresTheCatalogueDefault) {
    auto* toggle =
        new GameConfigRow(QStringLiteral("bFlag"), QStringLiteral("开关"), true, &frame, IniValue(false));
    toggle->reset_to_default();
    EXPECT_EQ(toggle->get_value(), QStringLiteral("true"));
    EXPECT_TRUE(toggle->true_button->isChecked());
    EXPECT_FALSE(toggle->false_button->isChecked());

    GameConfigRow* decimal = numeric(0.2);
    clear(decimal);
    type(decimal, QStringLiteral("7"));
    decimal->reset_to_default();
    EXPECT_EQ(decimal->entry->text(), QStringLiteral("0.2"));
    EXPECT_DOUBLE_EQ(decimal->slider->position(), 0.2);
    EXPECT_EQ(decimal->value_label->text(), QStringLiteral("0.2"));

    // Here slider and label already sit at 300 because "abc" is no number, so reset must still
    // replace the entry's text.
    GameConfigRow* whole_row = numeric(whole(300), IniValue(QStringLiteral("abc")));
    whole_row->reset_to_default();
    EXPECT_EQ(whole_row->get_value(), QStringLiteral("300"));
    EXPECT_DOUBLE_EQ(whole_row->slider->position(), 300.0);
}

// Both rows use the key "Key", one with a whole default and one with a decimal default, and both
// write 15 without a fraction. Typing 30 into the first must not reach the second.
TEST_F(Rows, TwoRowsOfOneKeyAreIndependent) {
    GameConfigRow* first = numeric(whole(15), IniValue(15.0));
    GameConfigRow* second = numeric(15.0, IniValue(15.0));
    EXPECT_EQ(first->get_value(), QStringLiteral("15"));
    EXPECT_EQ(second->get_value(), QStringLiteral("15"));
    clear(first);
    type(first, QStringLiteral("30"));
    EXPECT_EQ(second->get_value(), QStringLiteral("15"));
    EXPECT_EQ(second->value_label->text(), QStringLiteral("15"));
}

TEST_F(Rows, EveryEditorCarriesTheRowLabelForAssistiveTools) {
    GameConfigRow* number_row = numeric(1.0);
    EXPECT_EQ(number_row->entry->accessibleName(), QStringLiteral("倍率"));
    EXPECT_EQ(number_row->slider->accessibleName(), QStringLiteral("倍率"));
    EXPECT_EQ(number_row->label_widget->buddy(), number_row->entry);
    auto* toggle = new GameConfigRow(QStringLiteral("bFlag"), QStringLiteral("开关"), true, &frame);
    // Checked with contains() because the accessible name may hold more than the row label, such
    // as what tells the two buttons apart.
    EXPECT_TRUE(toggle->true_button->accessibleName().contains(QStringLiteral("开关")));
    EXPECT_TRUE(toggle->false_button->accessibleName().contains(QStringLiteral("开关")));
    EXPECT_EQ(toggle->true_button->text(), QStringLiteral("True - 启用"));
    EXPECT_EQ(toggle->false_button->text(), QStringLiteral("False - 禁用"));
}

}  // namespace
