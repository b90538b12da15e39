/*
 * Builds one setting's row and keeps its widgets in step with the text that get_value hands out.
 * That text lives in bool_value for a toggle and in the entry for a number; the buttons, slider
 * and value label only mirror it. Values from the program come in through set_value or
 * reset_to_default, and the user's through set_true, set_false, sync_from_entry and
 * on_slider_moved. Text that is not a number is kept in the entry, while the slider and label show
 * some number instead.
 */
#include "ui/settings/game_config_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/ini/number_text.h"

namespace {

constexpr int LABEL_CHARS = 20;
constexpr int BUTTON_CHARS = 12;
constexpr int ENTRY_CHARS = 10;
constexpr int VALUE_LABEL_CHARS = 12;
constexpr int SLIDER_LENGTH = 150;

// Measured with the font the widget has at this moment; a later font change does not resize it.
int char_width(const QWidget* widget, int chars) {
    return QFontMetrics(widget->font()).horizontalAdvance(QLatin1Char('0')) * chars;
}

QVBoxLayout* rows_layout(QWidget* parent_frame) {
    if (auto* layout = qobject_cast<QVBoxLayout*>(parent_frame->layout())) return layout;
    // 2 px above and below every row.
    auto* layout = new QVBoxLayout(parent_frame);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(4);
    return layout;
}

}  // namespace

// The default's type alone chooses the form, so a boolean setting stays a toggle even if the file
// holds something else. In this body `label` and `default_val` are the parameters, not the
// members.
GameConfigRow::GameConfigRow(const QString& key, const QString& label, const IniValue& default_val,
                             QWidget* parent_frame, const std::optional<IniValue>& current_val)
    : key(key), label(label), default_val(default_val), is_bool(std::holds_alternative<bool>(default_val)) {
    const QString value_text = value_text_of(current_val.value_or(default_val));

    row_frame = new QWidget(parent_frame);
    row_frame->setObjectName(QStringLiteral("row_frame"));
    row_frame->setAutoFillBackground(true);
    // Ties this object's life to the frame, which could not be the parent earlier because it is
    // only made here.
    setParent(row_frame);
    rows_layout(parent_frame)->addWidget(row_frame);
    auto* row_layout = new QHBoxLayout(row_frame);
    row_layout->setContentsMargins(0, 0, 0, 0);
    row_layout->setSpacing(0);

    label_widget = new QLabel(label, row_frame);
    label_widget->setObjectName(QStringLiteral("label_widget"));
    label_widget->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_widget->setFixedWidth(char_width(label_widget, LABEL_CHARS));
    row_layout->addSpacing(10);
    row_layout->addWidget(label_widget);
    row_layout->addSpacing(5);

    auto* editor = new QWidget(row_frame);
    auto* editor_row = new QHBoxLayout(editor);
    editor_row->setContentsMargins(0, 0, 0, 0);
    editor_row->setSpacing(0);
    row_layout->addSpacing(5);
    row_layout->addWidget(editor);
    row_layout->addSpacing(5);
    row_layout->addStretch(1);

    if (is_bool) {
        build_toggle(editor, value_text);
    } else {
        build_numeric(editor, value_text);
    }
}

void GameConfigRow::build_toggle(QWidget* editor, const QString& value_text) {
    // Kept even if it is neither "true" nor "false": the false button then looks pressed, but
    // get_value returns this text until a button is clicked.
    bool_value = value_text;
    auto* layout = static_cast<QHBoxLayout*>(editor->layout());
    const auto make_button = [&](const QString& text, const char* name) {
        auto* button = new QPushButton(text, editor);
        button->setObjectName(QString::fromLatin1(name));
        // The pressed look is the checked state: it stays until the row changes it.
        button->setCheckable(true);
        button->setFixedWidth(char_width(button, BUTTON_CHARS) + 16);
        button->setAccessibleName(label + QLatin1Char(' ') + text);
        layout->addSpacing(2);
        layout->addWidget(button);
        layout->addSpacing(2);
        return button;
    };
    true_button = make_button(QStringLiteral("True - 启用"), "true_button");
    false_button = make_button(QStringLiteral("False - 禁用"), "false_button");
    label_widget->setBuddy(true_button);
    show_pressed(bool_value == QStringLiteral("true"));
    // A click on a checkable button flips it, so clicking the pressed one would release it. The
    // slots set both buttons again, which keeps exactly one pressed; setChecked does not emit
    // clicked, so this cannot loop.
    connect(true_button, &QPushButton::clicked, this, &GameConfigRow::set_true);
    connect(false_button, &QPushButton::clicked, this, &GameConfigRow::set_false);
}

QString GameConfigRow::value_text_of(const IniValue& value) const {
    const QString built_from = text_form(value);
    if (is_bool) return built_from.toLower();
    const auto number = parse_numeric_text(built_from);
    // A number is brought to its display form; text that does not parse is shown as it stands.
    return number ? display_form(*number) : built_from;
}

void GameConfigRow::build_numeric(QWidget* editor, const QString& value_text) {
    auto* layout = static_cast<QHBoxLayout*>(editor->layout());
    entry = new QLineEdit(value_text, editor);
    entry->setObjectName(QStringLiteral("entry"));
    entry->setFixedWidth(char_width(entry, ENTRY_CHARS) + 8);
    entry->setAccessibleName(label);
    // Shows the start of a text too long for the entry, where setting the text would leave the
    // cursor at its end.
    entry->setCursorPosition(0);
    label_widget->setBuddy(entry);

    slider = new ContinuousSlider(slider_maximum(default_number()), editor);
    slider->setObjectName(QStringLiteral("slider"));
    slider->setFixedWidth(SLIDER_LENGTH);
    slider->setAccessibleName(label);

    value_label = new QLabel(editor);
    value_label->setObjectName(QStringLiteral("value_label"));
    value_label->setFixedWidth(char_width(value_label, VALUE_LABEL_CHARS));
    value_label->setAccessibleName(label);

    layout->addWidget(entry);
    layout->addSpacing(5);
    layout->addWidget(slider);
    layout->addSpacing(5);
    layout->addWidget(value_label);
    // Needs the slider and the value label, so it comes after both are made.
    show_number_text(value_text);

    // textEdited and moved report the user's own changes only, so the row's
    // writes of the entry and the slider never feed back.
    connect(entry, &QLineEdit::textEdited, this, &GameConfigRow::sync_from_entry);
    connect(slider, &ContinuousSlider::moved, this, &GameConfigRow::on_slider_moved);
}

double GameConfigRow::slider_maximum(double default_number) {
    // A default of 50 gives 100 and one of 250 gives 500. Zero and negative defaults also give
    // 100, so the slider never divides by a zero maximum.
    return default_number > 100 ? 2 * default_number : 100;
}

double GameConfigRow::default_number() const {
    if (const auto* whole = std::get_if<WholeNumber>(&default_val)) return whole->to_double();
    if (const auto* number = std::get_if<double>(&default_val)) return *number;
    // Reached when the default is neither kind of number.
    return 0.0;
}

// The entry's text is returned unparsed, so a half-typed number comes out as typed.
QString GameConfigRow::get_value() const { return is_bool ? bool_value : entry->text(); }

void GameConfigRow::show_pressed(bool true_pressed) {
    true_button->setChecked(true_pressed);
    false_button->setChecked(!true_pressed);
}

void GameConfigRow::set_true() {
    bool_value = QStringLiteral("true");
    show_pressed(true);
}

void GameConfigRow::set_false() {
    bool_value = QStringLiteral("false");
    show_pressed(false);
}

void GameConfigRow::on_slider_moved(double value) {
    const QString text = display_form(value);
    // The slider is already in place and is not set again from the text, which would replace its
    // exact position by the displayed one.
    entry->setText(text);
    value_label->setText(text);
}

void GameConfigRow::sync_from_entry() {
    const auto number = parse_numeric_text(entry->text());
    // The slider and label stay at the last number while the text does not parse, for instance
    // when the entry is emptied to type a new value.
    if (!number) return;
    // The slider clips but the text does not: with a default of 50, typing 250 puts the slider at
    // its end, 100, while the label and get_value give 250.
    slider->set_position(*number);
    value_label->setText(display_form(*number));
}

// The slider and the value label follow a number text; for any other text
// they show the default.
void GameConfigRow::show_number_text(const QString& value_text) {
    // With a default of 50 and the text "abc", the slider and label go to 50 and the entry keeps
    // "abc". Unlike sync_from_entry, this does not leave an earlier number standing.
    const double number = parse_numeric_text(value_text).value_or(default_number());
    slider->set_position(number);
    value_label->setText(display_form(number));
}

void GameConfigRow::set_value(const IniValue& value) {
    const QString value_text = value_text_of(value);
    if (is_bool) {
        bool_value = value_text;
        show_pressed(bool_value == QStringLiteral("true"));
        return;
    }
    // setText does not emit textEdited, so sync_from_entry is not run and the slider and label
    // have to be updated below.
    entry->setText(value_text);
    entry->setCursorPosition(0);
    show_number_text(value_text);
}

void GameConfigRow::reset_to_default() {
    if (is_bool) {
        bool_value = text_form(default_val).toLower();
        show_pressed(bool_value == QStringLiteral("true"));
        return;
    }
    // All three widgets are set from this one number, so they agree whatever the entry held
    // before.
    const double number = default_number();
    entry->setText(display_form(number));
    slider->set_position(number);
    value_label->setText(display_form(number));
}
