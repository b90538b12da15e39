#include "ui/settings/setting_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <limits>

#include "core/ini/ini_text.h"
#include "core/ini/number_text.h"
#include "core/ini/setting_check.h"
#include "ui/settings/continuous_slider.h"

namespace {

constexpr int LABEL_CHARS = 20;
constexpr int BUTTON_CHARS = 12;
constexpr int EDIT_CHARS = 10;
constexpr int TEXT_EDIT_CHARS = 48;
constexpr int CELL_CHARS = 7;
constexpr int VALUE_LABEL_CHARS = 12;
constexpr int SLIDER_LENGTH = 150;

const QString TRUE_TEXT = QStringLiteral("true");
const QString FALSE_TEXT = QStringLiteral("false");

int char_width(const QWidget* widget, int chars) {
    return QFontMetrics(widget->font()).horizontalAdvance(QLatin1Char('0')) * chars;
}

// A marked edit: the operator sees at once which value the save will refuse.
const QString MARKED_STYLE = QStringLiteral("QLineEdit { background: #ffe0e0; border: 1px solid #d00000; }");

// What the row's tooltip says: the description, the key as the file spells
// it, and the range and default where they help.
QString tooltip_of(const CatalogueOption& option) {
    QString tip = option.description.isEmpty() ? option.label : option.description;
    tip += QStringLiteral("\n键：") + option.key;
    if (const QString range = range_text(option); !range.isEmpty()) tip += QStringLiteral("\n范围：") + range;
    if (!option.is_text()) tip += QStringLiteral("\n默认值：") + text_form(option.default_value);
    return tip;
}

}  // namespace

SettingRow::SettingRow(const QString& key, const QString& label, const IniValue& default_value,
                       QWidget* parent)
    : SettingRow(CatalogueOption{key, label, default_value, {}}, Form::Full, parent) {}

SettingRow::SettingRow(CatalogueOption option, Form form, QWidget* parent)
    : QWidget(parent), option_(std::move(option)), is_toggle_(std::holds_alternative<bool>(option_.default_value)) {
    setObjectName(option_.key);
    setToolTip(tooltip_of(option_));
    if (form == Form::Compact) {
        build_compact();
        set_value(option_.default_value);
        return;
    }
    setAutoFillBackground(true);
    auto* row_layout = new QHBoxLayout(this);
    row_layout->setContentsMargins(0, 0, 0, 0);
    row_layout->setSpacing(0);

    label_widget_ = new QLabel(option_.label, this);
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
    } else if (option_.is_text()) {
        build_text(editor);
    } else {
        build_numeric(editor);
    }
    set_value(option_.default_value);
}

void SettingRow::build_toggle(QWidget* editor) {
    auto* layout = static_cast<QHBoxLayout*>(editor->layout());
    const auto make_button = [&](const QString& text, const QString& name, const QString& value_text) {
        auto* button = new QPushButton(text, editor);
        button->setObjectName(name);
        // The pressed look is the checked state: it stays until the row changes it.
        button->setCheckable(true);
        button->setFixedWidth(char_width(button, BUTTON_CHARS) + 16);
        button->setAccessibleName(option_.label + QLatin1Char(' ') + text);
        layout->addSpacing(2);
        layout->addWidget(button);
        layout->addSpacing(2);
        connect(button, &QPushButton::clicked, this, [this, value_text] {
            set_toggle_text(value_text);
            emit edited();
        });
        return button;
    };
    true_button_ = make_button(QStringLiteral("True - 启用"), QStringLiteral("true_button"), TRUE_TEXT);
    false_button_ = make_button(QStringLiteral("False - 禁用"), QStringLiteral("false_button"), FALSE_TEXT);
    label_widget_->setBuddy(true_button_);
}

QLineEdit* SettingRow::new_edit(QWidget* parent, int chars) {
    auto* edit = new QLineEdit(parent);
    // The object names inside a row are those of earlier versions, which
    // scripts that drive the window rely on.
    edit->setObjectName(QStringLiteral("entry"));
    edit->setFixedWidth(char_width(edit, chars) + 8);
    edit->setAccessibleName(option_.label);
    return edit;
}

void SettingRow::build_text(QWidget* editor) {
    edit_ = new_edit(editor, TEXT_EDIT_CHARS);
    // A line edit keeps 32 767 characters unless told otherwise: a longer
    // message of the day would lose its end at the next save.
    edit_->setMaxLength(std::numeric_limits<int>::max());
    label_widget_->setBuddy(edit_);
    editor->layout()->addWidget(edit_);
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        update_mark();
        emit edited();
    });
}

// A number cell: the edit alone, filling its place in the table.
void SettingRow::build_compact() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    edit_ = new_edit(this, CELL_CHARS);
    layout->addWidget(edit_);
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        update_mark();
        emit edited();
    });
}

void SettingRow::build_numeric(QWidget* editor) {
    auto* layout = static_cast<QHBoxLayout*>(editor->layout());
    edit_ = new_edit(editor, EDIT_CHARS);
    label_widget_->setBuddy(edit_);

    // A documented upper end is the slider's end: past it the save refuses.
    const bool bounded = option_.maximum && *option_.maximum > 0 && std::isfinite(*option_.maximum);
    slider_ = new ContinuousSlider(bounded ? *option_.maximum : slider_maximum(default_number()), editor);
    slider_->setObjectName(QStringLiteral("slider"));
    slider_->setFixedWidth(SLIDER_LENGTH);
    slider_->setAccessibleName(option_.label);

    value_label_ = new QLabel(editor);
    value_label_->setObjectName(QStringLiteral("value_label"));
    value_label_->setFixedWidth(char_width(value_label_, VALUE_LABEL_CHARS));
    value_label_->setAccessibleName(option_.label);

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
    if (const auto* whole = std::get_if<WholeNumber>(&option_.default_value)) return whole->to_double();
    if (const auto* number = std::get_if<double>(&option_.default_value)) return *number;
    return 0.0;
}

QString SettingRow::value_text_of(const IniValue& value) const {
    if (option_.is_text()) {
        // Taken as it is, as the reader took it; only a text setting of
        // another kind is shown in its text form.
        if (const auto* text = std::get_if<QString>(&value)) return *text;
        return text_form(value);
    }
    const QString text = text_form(value);
    if (is_toggle_) return text.toLower();
    const auto number = parse_numeric_text(text);
    return number ? display_form(*number) : text;
}

QString SettingRow::value() const { return is_toggle_ ? toggle_text_ : edit_->text(); }

IniValue SettingRow::value_for_save() const {
    if (option_.is_text()) return value();
    return ::value_for_save(value());
}

bool SettingRow::is_modified() const { return !same_setting(value_for_save(), option_.default_value); }

// Restyled only when the mark comes or goes: a style sheet on every edit of
// every row would cost the page's building more than the rows themselves.
void SettingRow::update_mark() {
    const bool marked = is_outside_range(option_, value());
    if (marked == marked_) return;
    marked_ = marked;
    edit_->setStyleSheet(marked ? MARKED_STYLE : QString());
    edit_->setToolTip(marked ? QStringLiteral("超出范围 (%1)").arg(range_text(option_)) : QString());
}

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
    update_mark();
    emit edited();
}

void SettingRow::on_text_edited() {
    update_mark();
    emit edited();
    const auto number = parse_numeric_text(edit_->text());
    if (!number) return;
    slider_->set_position(*number);
    value_label_->setText(display_form(*number));
}

// The slider and the value label follow a number text; for any other text
// they show the default. A cell has neither.
void SettingRow::show_number_text(const QString& value_text) {
    if (!slider_) return;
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
    update_mark();
}

void SettingRow::show_value_of(const SettingRow& twin) {
    if (is_toggle_) {
        set_toggle_text(twin.value());
        return;
    }
    edit_->setText(twin.value());
    edit_->setCursorPosition(0);
    show_number_text(twin.value());
    update_mark();
}

void SettingRow::reset_to_default() {
    if (is_toggle_) {
        set_toggle_text(text_form(option_.default_value).toLower());
        return;
    }
    if (option_.is_text()) {
        set_value(option_.default_value);
        return;
    }
    const double number = default_number();
    edit_->setText(display_form(number));
    if (slider_) slider_->set_position(number);
    if (value_label_) value_label_->setText(display_form(number));
    update_mark();
}
