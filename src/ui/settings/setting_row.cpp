#include "ui/settings/setting_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/ini/number_text.h"
#include "ui/settings/continuous_slider.h"

namespace {

constexpr int LABEL_CHARS = 20;
constexpr int BUTTON_CHARS = 12;
constexpr int EDIT_CHARS = 10;
constexpr int VALUE_LABEL_CHARS = 12;
constexpr int SLIDER_LENGTH = 150;

const QString TRUE_TEXT = QStringLiteral("true");
const QString FALSE_TEXT = QStringLiteral("false");

int char_width(const QWidget* widget, int chars) {
    return QFontMetrics(widget->font()).horizontalAdvance(QLatin1Char('0')) * chars;
}

}  // namespace

SettingRow::SettingRow(const QString& key, const QString& label, const IniValue& default_value,
                       QWidget* parent)
    : QWidget(parent),
      key_(key),
      label_(label),
      default_value_(default_value),
      is_toggle_(std::holds_alternative<bool>(default_value)) {
    setObjectName(key);
    setAutoFillBackground(true);
    auto* row_layout = new QHBoxLayout(this);
    row_layout->setContentsMargins(0, 0, 0, 0);
    row_layout->setSpacing(0);

    label_widget_ = new QLabel(label, this);
    label_widget_->setObjectName(QStringLiteral("label_widget"));
    label_widget_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label_widget_->setFixedWidth(char_width(label_widget_, LABEL_CHARS));
    row_layout->addSpacing(10);
    row_layout->addWidget(label_widget_);
    row_layout->addSpacing(5);

    auto* editor = new QWidget(this);
    editor->setObjectName(QStringLiteral("editor"));
    auto* editor_layout = new QHBoxLayout(editor);
    editor_layout->setContentsMargins(0, 0, 0, 0);
    editor_layout->setSpacing(0);
    row_layout->addSpacing(5);
    row_layout->addWidget(editor);
    row_layout->addSpacing(5);
    row_layout->addStretch(1);

    if (is_toggle_) {
        build_toggle(editor);
    } else {
        build_numeric(editor);
    }
    set_value(default_value_);
}

void SettingRow::build_toggle(QWidget* editor) {
    auto* layout = static_cast<QHBoxLayout*>(editor->layout());
    const auto make_button = [&](const QString& text, const QString& name, const QString& value_text) {
        auto* button = new QPushButton(text, editor);
        button->setObjectName(name);
        // The pressed look is the checked state: it stays until the row changes it.
        button->setCheckable(true);
        button->setFixedWidth(char_width(button, BUTTON_CHARS) + 16);
        button->setAccessibleName(label_ + QLatin1Char(' ') + text);
        layout->addSpacing(2);
        layout->addWidget(button);
        layout->addSpacing(2);
        connect(button, &QPushButton::clicked, this, [this, value_text] { set_toggle_text(value_text); });
        return button;
    };
    true_button_ = make_button(QStringLiteral("True - 启用"), QStringLiteral("true_button"), TRUE_TEXT);
    false_button_ = make_button(QStringLiteral("False - 禁用"), QStringLiteral("false_button"), FALSE_TEXT);
    label_widget_->setBuddy(true_button_);
}

void SettingRow::build_numeric(QWidget* editor) {
    auto* layout = static_cast<QHBoxLayout*>(editor->layout());
    edit_ = new QLineEdit(editor);
    // The object names inside a row are those of earlier versions, which
    // scripts that drive the window rely on.
    edit_->setObjectName(QStringLiteral("entry"));
    edit_->setFixedWidth(char_width(edit_, EDIT_CHARS) + 8);
    edit_->setAccessibleName(label_);
    label_widget_->setBuddy(edit_);

    slider_ = new ContinuousSlider(slider_maximum(default_number()), editor);
    slider_->setObjectName(QStringLiteral("slider"));
    slider_->setFixedWidth(SLIDER_LENGTH);
    slider_->setAccessibleName(label_);

    value_label_ = new QLabel(editor);
    value_label_->setObjectName(QStringLiteral("value_label"));
    value_label_->setFixedWidth(char_width(value_label_, VALUE_LABEL_CHARS));
    value_label_->setAccessibleName(label_);

    layout->addWidget(edit_);
    layout->addSpacing(5);
    layout->addWidget(slider_);
    layout->addSpacing(5);
    layout->addWidget(value_label_);

    // textEdited and moved report the user's own changes only, so the row's
    // writes of the edit and the slider never feed back.
    connect(edit_, &QLineEdit::textEdited, this, &SettingRow::on_text_edited);
    connect(slider_, &ContinuousSlider::moved, this, &SettingRow::on_slider_moved);
}

double SettingRow::slider_maximum(double default_number) {
    return default_number > 100 ? 2 * default_number : 100;
}

double SettingRow::default_number() const {
    if (const auto* whole = std::get_if<WholeNumber>(&default_value_)) return whole->to_double();
    if (const auto* number = std::get_if<double>(&default_value_)) return *number;
    return 0.0;
}

QString SettingRow::value_text_of(const IniValue& value) const {
    const QString text = text_form(value);
    if (is_toggle_) return text.toLower();
    const auto number = parse_numeric_text(text);
    return number ? display_form(*number) : text;
}

QString SettingRow::value() const { return is_toggle_ ? toggle_text_ : edit_->text(); }

// Any text other than "true" shows the false button pressed, and is kept as
// it is until a button is clicked.
void SettingRow::set_toggle_text(const QString& text) {
    toggle_text_ = text;
    const bool true_pressed = text == TRUE_TEXT;
    true_button_->setChecked(true_pressed);
    false_button_->setChecked(!true_pressed);
}

void SettingRow::on_slider_moved(double position) {
    const QString text = display_form(position);
    edit_->setText(text);
    value_label_->setText(text);
}

void SettingRow::on_text_edited() {
    const auto number = parse_numeric_text(edit_->text());
    if (!number) return;
    slider_->set_position(*number);
    value_label_->setText(display_form(*number));
}

// The slider and the value label follow a number text; for any other text
// they show the default.
void SettingRow::show_number_text(const QString& value_text) {
    const double number = parse_numeric_text(value_text).value_or(default_number());
    slider_->set_position(number);
    value_label_->setText(display_form(number));
}

void SettingRow::set_value(const IniValue& value) {
    const QString value_text = value_text_of(value);
    if (is_toggle_) {
        set_toggle_text(value_text);
        return;
    }
    edit_->setText(value_text);
    edit_->setCursorPosition(0);
    show_number_text(value_text);
}

void SettingRow::reset_to_default() {
    if (is_toggle_) {
        set_toggle_text(text_form(default_value_).toLower());
        return;
    }
    const double number = default_number();
    edit_->setText(display_form(number));
    slider_->set_position(number);
    value_label_->setText(display_form(number));
}
