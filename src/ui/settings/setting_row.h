#pragma once

#include <QString>
#include <QWidget>

#include "core/ini/ini_value.h"

class ContinuousSlider;
class QLabel;
class QLineEdit;
class QPushButton;

// One setting of a settings page: its label, then either a toggle (a boolean
// default) or an edit, a slider and a value label (a numeric default). The
// row keeps the key's value as text and hands it out unchanged on save: the
// edit is never rewritten by a check, and anything typed is kept.
//
// The row's object name is its key; its children are named "label" and
// "editor", which holds "edit", "slider" and "value_label" or "true_button"
// and "false_button".
class SettingRow : public QWidget {
    Q_OBJECT
public:
    // Shows the default until set_value() gives the file's value.
    SettingRow(const QString& key, const QString& label, const IniValue& default_value,
               QWidget* parent = nullptr);

    const QString& key() const { return key_; }
    const QString& label() const { return label_; }
    const IniValue& default_value() const { return default_value_; }
    bool is_toggle() const { return is_toggle_; }

    // The value text, character for character.
    QString value() const;
    // Shows `value` as read from a file: a toggle's text in lower case, a
    // number in its display form, any other text as it is.
    void set_value(const IniValue& value);
    void reset_to_default();

    // 2 x default above 100, else 100.
    static double slider_maximum(double default_number);

private:
    QString value_text_of(const IniValue& value) const;
    void build_toggle(QWidget* editor);
    void build_numeric(QWidget* editor);
    void set_toggle_text(const QString& text);
    void show_number_text(const QString& value_text);
    void on_slider_moved(double position);
    void on_text_edited();
    double default_number() const;

    const QString key_;
    const QString label_;
    const IniValue default_value_;
    const bool is_toggle_;

    QLabel* label_widget_ = nullptr;

    // Toggle rows.
    QString toggle_text_;
    QPushButton* true_button_ = nullptr;
    QPushButton* false_button_ = nullptr;

    // Numeric rows.
    QLineEdit* edit_ = nullptr;
    ContinuousSlider* slider_ = nullptr;
    QLabel* value_label_ = nullptr;
};
