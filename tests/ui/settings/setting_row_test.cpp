/*
 * Checks the settings row widget in its three forms: numeric, toggle and text, chosen by the kind
 * of the default value. Rows are built from a key, a label and a default, then given the file's
 * value through set_value(), and the tests reach the inner widgets by object name. Key presses,
 * pastes and clicks drive the editors, and the tests check that value() returns the edited text
 * while slider, label and buttons follow it. Text rows are also checked for the value they hand
 * over for saving.
 */
#include "ui/settings/setting_row.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <limits>
#include <optional>

#include "ui/settings/continuous_slider.h"

namespace {

// Wraps an integer as a whole-number value, distinct from a decimal default such as 100.5.
WholeNumber whole(qint64 value) { return WholeNumber(value); }

// A row's children, by their object names.
QLineEdit* edit(const SettingRow* row) { return row->findChild<QLineEdit*>(QStringLiteral("entry")); }
// findChild() gives null when a row has no such child. The text row test relies on that; the
// numeric tests use the result directly and so need a numeric row.
ContinuousSlider* slider(const SettingRow* row) {
    return row->findChild<ContinuousSlider*>(QStringLiteral("slider"));
}
QLabel* value_label(const SettingRow* row) { return row->findChild<QLabel*>(QStringLiteral("value_label")); }
QPushButton* true_button(const SettingRow* row) {
    return row->findChild<QPushButton*>(QStringLiteral("true_button"));
}
QPushButton* false_button(const SettingRow* row) {
    return row->findChild<QPushButton*>(QStringLiteral("false_button"));
}

class Rows : public ::testing::Test {
protected:
    // A row of `default_value` showing `current`, as a page builds it from a file.
    SettingRow* row(const QString& key, const QString& label, const IniValue& default_value,
                    const std::optional<IniValue>& current = std::nullopt) {
        // Created without a parent; adding it to the column below hands it to the frame, which
        // then owns it.
        auto* row = new SettingRow(key, label, default_value);
        // With no current value the row is left as constructed, showing its default, as for a key
        // absent from the file.
        if (current) row->set_value(*current);
        column->addWidget(row);
        return row;
    }
    SettingRow* numeric(const IniValue& default_value,
                        const std::optional<IniValue>& current = std::nullopt) {
        return row(QStringLiteral("Key"), QStringLiteral("倍率"), default_value, current);
    }
    SettingRow* toggle(const IniValue& default_value, const std::optional<IniValue>& current = std::nullopt) {
        return row(QStringLiteral("bFlag"), QStringLiteral("开关"), default_value, current);
    }

    // The row sees every partial text on the way: "-5" arrives first as "-". Keys go in beside any
    // text already there, so clear() comes first when a fresh value is wanted.
    void type(SettingRow* row, const QString& text) {
        edit(row)->setFocus();
        QTest::keyClicks(edit(row), text);
    }

    // Swaps the full text in a single edit, so no valid prefix of a bad text, such as the "1" of
    // "1e400", can move the slider first.
    void paste(SettingRow* row, const QString& text) {
        QApplication::clipboard()->setText(text);
        edit(row)->setFocus();
        edit(row)->selectAll();
        QTest::keyClick(edit(row), Qt::Key_V, Qt::ControlModifier);
    }

    // Selecting everything first makes one Backspace empty the edit, with no shorter numbers
    // passing through the row.
    void clear(SettingRow* row) {
        edit(row)->selectAll();
        QTest::keyClick(edit(row), Qt::Key_Backspace);
    }

    QWidget frame;
    // Must follow the frame, since its initializer attaches the layout to it.
    QVBoxLayout* column = new QVBoxLayout(&frame);
};

// Separates what is stored from what is drawn: the edit and value() keep the file's text, the
// label shows the number unclipped, and the slider alone is forced into its range.
TEST_F(Rows, NumericRowShowsTheFileValueAndClipsOnlyTheSlider) {
    struct Case {
        const char* name;
        IniValue default_value;
        std::optional<IniValue> current;
        QString edit_text;
        double slider;
        QString label;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A value of -3.5 puts the slider at 0 but reads "-3.5" in edit and label. "abc", a boolean
    // and infinity are no usable numbers for the row, so slider and label show the default, while
    // the edit shows the value as text, with "True" for the boolean.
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
        SettingRow* row = numeric(c.default_value, c.current);
        EXPECT_FALSE(row->is_toggle()) << c.name;
        EXPECT_EQ(edit(row)->text(), c.edit_text) << c.name;
        EXPECT_EQ(row->value(), c.edit_text) << c.name;
        EXPECT_DOUBLE_EQ(slider(row)->position(), c.slider) << c.name;
        EXPECT_EQ(value_label(row)->text(), c.label) << c.name;
    }
}

TEST_F(Rows, SliderRangeFollowsTheDefault) {
    struct Case {
        IniValue default_value;
        double maximum;
    };
    // Defaults above 100 get a range of twice their size, and the rest get 100. So 10500 gives
    // 21000 and 100.5 gives 201, while 100, 60 and 0 all give 100. A default of 0 thus still has a
    // usable range.
    const Case cases[] = {
        {whole(300), 600},     {whole(100), 100},        {100.5, 201},   {60.0, 100}, {1.0, 100}, {0.2, 100},
        {whole(10500), 21000}, {whole(604800), 1209600}, {whole(0), 100}};
    for (const Case& c : cases) {
        SettingRow* row = numeric(c.default_value);
        EXPECT_DOUBLE_EQ(slider(row)->maximum_position(), c.maximum);
    }
}

TEST_F(Rows, TypingMovesSliderAndLabelButNeverRewritesTheEdit) {
    SettingRow* row = numeric(1.0);
    // The new row shows its default, "1", which has to go before typing.
    clear(row);
    type(row, QStringLiteral("150"));
    EXPECT_EQ(edit(row)->text(), QStringLiteral("150"));
    EXPECT_DOUBLE_EQ(slider(row)->position(), 100.0);
    EXPECT_EQ(value_label(row)->text(), QStringLiteral("150"));

    // Emptying the edit gives value() an empty text, but slider and label hold on to the last
    // number, 150, clipped to 100 on the slider.
    clear(row);
    EXPECT_EQ(row->value(), QString());
    EXPECT_DOUBLE_EQ(slider(row)->position(), 100.0);
    EXPECT_EQ(value_label(row)->text(), QStringLiteral("150"));

    type(row, QStringLiteral("-5"));
    EXPECT_EQ(edit(row)->text(), QStringLiteral("-5"));
    EXPECT_DOUBLE_EQ(slider(row)->position(), 0.0);
    EXPECT_EQ(value_label(row)->text(), QStringLiteral("-5"));

    clear(row);
    // The unfinished "0." is read as 0, so the label says "0" while the edit keeps the point. That
    // lets the next key complete "0.5".
    type(row, QStringLiteral("0."));
    EXPECT_EQ(edit(row)->text(), QStringLiteral("0."));
    EXPECT_EQ(value_label(row)->text(), QStringLiteral("0"));
    type(row, QStringLiteral("5"));
    EXPECT_EQ(edit(row)->text(), QStringLiteral("0.5"));
    EXPECT_DOUBLE_EQ(slider(row)->position(), 0.5);
    EXPECT_EQ(value_label(row)->text(), QStringLiteral("0.5"));

    // These texts are malformed, not finite or, like 1e400, too large for a double. The row stores
    // each as pasted and leaves slider and label at 0.5, the last number it could read.
    for (const char* text : {"0.5e", "abc", "1e400", "nan", "-inf", "-", ".", "1_"}) {
        paste(row, QString::fromLatin1(text));
        EXPECT_EQ(row->value(), QString::fromLatin1(text));
        EXPECT_DOUBLE_EQ(slider(row)->position(), 0.5) << text;
        EXPECT_EQ(value_label(row)->text(), QStringLiteral("0.5")) << text;
    }
}

TEST_F(Rows, UserMovesOfTheSliderWriteEditAndLabel) {
    SettingRow* row = numeric(1.0);
    // Shown so the slider can take the focus and has its laid-out size when the click position is
    // worked out from its width and height.
    frame.show();
    // Any change of the slider's ticks not made by the row is a user move.
    slider(row)->setValue(4200);
    // One unit is 100 ticks, so 4200 ticks come out as 42.
    EXPECT_EQ(edit(row)->text(), QStringLiteral("42"));
    EXPECT_EQ(value_label(row)->text(), QStringLiteral("42"));

    slider(row)->setFocus();
    // The key steps by a whole unit, taking 42 to 43.
    QTest::keyClick(slider(row), Qt::Key_Right);
    EXPECT_EQ(edit(row)->text(), QStringLiteral("43"));

    // A click in the groove lands between whole numbers; the edit takes the
    // fraction in full and agrees with the slider.
    QTest::mouseClick(slider(row), Qt::LeftButton, {},
                      QPoint(slider(row)->width() / 3, slider(row)->height() / 2));
    // Stops here if the click did not move the slider, since the comparisons after it would then
    // hold without testing anything.
    ASSERT_NE(edit(row)->text(), QStringLiteral("43"));
    // An exact comparison: the text must parse back to the same double, so a rounded display would
    // fail.
    EXPECT_EQ(edit(row)->text().toDouble(), slider(row)->position());
    EXPECT_EQ(value_label(row)->text(), edit(row)->text());
}

TEST_F(Rows, ToggleRowKeepsItsBuiltTextUntilClicked) {
    struct Case {
        IniValue current;
        QString value_text;
        bool true_pressed;
    };
    // Building a row lower-cases the text and changes nothing else, so "TRUE" gives "true", "Yes"
    // gives "yes" and 1.0 stays "1.0". Anything but "true" shows False as pressed, so for "1.0"
    // and "yes" the pressed button and value() differ until the user clicks.
    const Case cases[] = {{IniValue(QStringLiteral("TRUE")), "true", true},
                          {IniValue(true), "true", true},
                          {IniValue(false), "false", false},
                          {IniValue(1.0), "1.0", false},
                          {IniValue(QStringLiteral("Yes")), "yes", false}};
    for (const Case& c : cases) {
        SettingRow* row = toggle(false, c.current);
        EXPECT_TRUE(row->is_toggle());
        EXPECT_EQ(row->value(), c.value_text);
        EXPECT_EQ(true_button(row)->isChecked(), c.true_pressed) << c.value_text.toStdString();
        EXPECT_EQ(false_button(row)->isChecked(), !c.true_pressed) << c.value_text.toStdString();
    }
}

TEST_F(Rows, ToggleButtonsLatchTheirPressedLook) {
    // The row opens with False pressed but "1.0" as its value, so the click on True must change
    // both the look and the text.
    SettingRow* row = toggle(false, IniValue(1.0));
    frame.show();
    QTest::mouseClick(true_button(row), Qt::LeftButton);
    EXPECT_EQ(row->value(), QStringLiteral("true"));
    // Clicking the pressed button again must leave it down, as exactly one of the pair stays
    // pressed.
    QTest::mouseClick(true_button(row), Qt::LeftButton);
    EXPECT_TRUE(true_button(row)->isChecked());
    EXPECT_FALSE(false_button(row)->isChecked());
    QTest::mouseClick(false_button(row), Qt::LeftButton);
    EXPECT_EQ(row->value(), QStringLiteral("false"));
    EXPECT_FALSE(true_button(row)->isChecked());
    EXPECT_TRUE(false_button(row)->isChecked());
}

TEST_F(Rows, ResetRestoresTheCatalogueDefault) {
    // The file value false differs from the default true, so a reset that went back to the file
    // value would fail here.
    SettingRow* toggle_row = toggle(true, IniValue(false));
    toggle_row->reset_to_default();
    EXPECT_EQ(toggle_row->value(), QStringLiteral("true"));
    EXPECT_TRUE(true_button(toggle_row)->isChecked());
    EXPECT_FALSE(false_button(toggle_row)->isChecked());

    // Typing 7 moves slider and label away from 0.2 first, so the reset has to restore all three
    // widgets.
    SettingRow* decimal = numeric(0.2);
    clear(decimal);
    type(decimal, QStringLiteral("7"));
    decimal->reset_to_default();
    EXPECT_EQ(edit(decimal)->text(), QStringLiteral("0.2"));
    EXPECT_DOUBLE_EQ(slider(decimal)->position(), 0.2);
    EXPECT_EQ(value_label(decimal)->text(), QStringLiteral("0.2"));

    // The slider already stands at 300, the default, because "abc" cannot be read. The reset must
    // still write "300" over the text.
    SettingRow* whole_row = numeric(whole(300), IniValue(QStringLiteral("abc")));
    whole_row->reset_to_default();
    EXPECT_EQ(whole_row->value(), QStringLiteral("300"));
    EXPECT_DOUBLE_EQ(slider(whole_row)->position(), 300.0);
}

// The rows share key and object name but no state. A whole and a decimal default both show 15, and
// editing the first to 30 leaves the second's value and label alone.
TEST_F(Rows, TwoRowsOfOneKeyAreIndependent) {
    SettingRow* first = numeric(whole(15), IniValue(15.0));
    SettingRow* second = numeric(15.0, IniValue(15.0));
    EXPECT_EQ(first->value(), QStringLiteral("15"));
    EXPECT_EQ(second->value(), QStringLiteral("15"));
    clear(first);
    type(first, QStringLiteral("30"));
    EXPECT_EQ(second->value(), QStringLiteral("15"));
    EXPECT_EQ(value_label(second)->text(), QStringLiteral("15"));
}

TEST_F(Rows, EveryEditorCarriesTheRowLabelForAssistiveTools) {
    SettingRow* number_row = numeric(1.0);
    EXPECT_EQ(edit(number_row)->accessibleName(), QStringLiteral("倍率"));
    EXPECT_EQ(slider(number_row)->accessibleName(), QStringLiteral("倍率"));
    // As the label's buddy, the edit is the widget that a label shortcut would give the focus to.
    EXPECT_EQ(number_row->findChild<QLabel*>(QStringLiteral("label_widget"))->buddy(), edit(number_row));
    SettingRow* toggle_row = toggle(true);
    // The key doubles as the row's object name, so a row can be found by its key.
    EXPECT_EQ(toggle_row->objectName(), QStringLiteral("bFlag"));
    // The accessible name may add to the row label, so the test asks just that the label is part
    // of it.
    EXPECT_TRUE(true_button(toggle_row)->accessibleName().contains(QStringLiteral("开关")));
    EXPECT_TRUE(false_button(toggle_row)->accessibleName().contains(QStringLiteral("开关")));
    EXPECT_EQ(true_button(toggle_row)->text(), QStringLiteral("True - 启用"));
    EXPECT_EQ(false_button(toggle_row)->text(), QStringLiteral("False - 禁用"));
}

// A text row takes a value as it is, however long, and gives it back so.
TEST_F(Rows, TextRowsKeepTheirValueWhole) {
    // A string default selects the text form, which has no slider.
    SettingRow* message = row(QStringLiteral("Message"), QStringLiteral("消息内容"), QString());
    EXPECT_TRUE(message->is_text());
    EXPECT_EQ(slider(message), nullptr);
    // QLineEdit cuts its text at 32767 characters by default, and 40,000 is past that. The
    // different ending shows whether the tail survived.
    const QString long_text = QString(40'000, QLatin1Char('x')) + QStringLiteral(" 结尾");
    // Spaces, the trailing zero and the capital letter must all survive, though a numeric row
    // would read a number here and a toggle row would lower-case "True".
    for (const QString& text : {QStringLiteral("  1.50 "), QStringLiteral("True"), long_text}) {
        message->set_value(text);
        EXPECT_EQ(message->value(), text);
        // What is saved must equal a value built from the text itself, even where the text looks
        // like a number or a boolean.
        EXPECT_TRUE(message->value_for_save() == IniValue(text));
    }
    message->reset_to_default();
    EXPECT_EQ(message->value(), QString());
}

}  // namespace
