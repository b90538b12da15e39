#pragma once

#include <QString>
#include <QWidget>

#include "core/ini/ini_value.h"
#include "core/ini/option_catalogue.h"

class ContinuousSlider;
class QLabel;
class QLineEdit;
class QPushButton;

// One setting of a settings page: its label, then either a toggle (a boolean
// default), an edit, a slider and a value label (a numeric default), or a
// wide edit (a text default). The row keeps the key's value as text and hands
// it out unchanged on save: the edit is never rewritten by a check, and
// anything typed is kept. A number outside the option's range marks the edit
// until it is back inside; the save names it.
//
// A compact row is a cell of a stat table: its edit alone, the table showing
// the stat's name and the column's title around it.
//
// The row's object name is its key; its children are named "label" and
// "editor", which holds "entry", "slider" and "value_label" or "true_button"
// and "false_button". Its tooltip is the option's description and key.
class SettingRow : public QWidget {
    Q_OBJECT
public:
    enum class Form { Full, Compact };

    // Shows the default until set_value() gives the file's value.
    explicit SettingRow(CatalogueOption option, Form form = Form::Full, QWidget* parent = nullptr);
    // A row of an option known by these three alone.
    SettingRow(const QString& key, const QString& label, const IniValue& default_value,
               QWidget* parent = nullptr);

    const CatalogueOption& option() const { return option_; }
    const QString& key() const { return option_.key; }
    const QString& label() const { return option_.label; }
    const IniValue& default_value() const { return option_.default_value; }
    bool is_toggle() const { return is_toggle_; }
    bool is_text() const { return option_.is_text(); }

    // What a save hands the writer for this row: a text row's text as it
    // is, any other as value_for_save makes it.
    IniValue value_for_save() const;
    // Whether the value is another setting than the default (same_setting).
    bool is_modified() const;
    // Whether the edit is marked: a number outside the option's range.
    bool is_out_of_range() const { return marked_; }

    // The value text, character for character.
    QString value() const;
    // Shows `value` as read from a file: a toggle's text in lower case, a
    // number in its display form, any other text as it is.
    void set_value(const IniValue& value);
    void reset_to_default();
    // Shows the value of another row of the same key exactly as it stands
    // there, character for character, so that either row saves what was typed.
    void show_value_of(const SettingRow& twin);

    // 2 x default above 100, else 100.
    static double slider_maximum(double default_number);

signals:
    // The operator changed the value.
    void edited();

private:
    QString value_text_of(const IniValue& value) const;
    void build_toggle(QWidget* editor);
    void build_numeric(QWidget* editor);
    void build_text(QWidget* editor);
    void build_compact();
    QLineEdit* new_edit(QWidget* parent, int chars);
    void update_mark();
    void set_toggle_text(const QString& text);
    void show_number_text(const QString& value_text);
    void on_slider_moved(double position);
    void on_text_edited();
    double default_number() const;

    const CatalogueOption option_;
    const bool is_toggle_;
    bool marked_ = false;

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
