#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/settings/continuous_slider.h"
#include "core/ini/ini_value.h"

// One setting of a settings tab: its label, then either a toggle (a boolean
// default) or an entry, a slider and a value label (a numeric default). The
// row keeps the key's value as text and hands it out unchanged on save: the
// entry is never rewritten by a check, and anything typed is kept.
//
// It lives as long as its row frame (its QObject parent).
class GameConfigRow : public QObject {
    Q_OBJECT
public:
    // Builds the row at the bottom of `parent_frame`. `current_val` is what the
    // file holds for the key; the default stands in when it holds nothing.
    GameConfigRow(const QString& key, const QString& label, const IniValue& default_val,
                  QWidget* parent_frame, const std::optional<IniValue>& current_val = std::nullopt);

    // The value text, character for character.
    QString get_value() const;
    void reset_to_default();
    // Shows `value` as the row shows a value read from the file when it is built.
    void set_value(const IniValue& value);

    void set_true();
    void set_false();
    // A user move of the slider to `value`.
    void on_slider_moved(double value);
    // A user edit of the entry.
    void sync_from_entry();

    // 2 x default above 100, else 100.
    static double slider_maximum(double default_number);

    const QString key;
    const QString label;
    const IniValue default_val;
    const bool is_bool;

    QWidget* row_frame = nullptr;
    QLabel* label_widget = nullptr;

    // Toggle rows.
    QString bool_value;
    QPushButton* true_button = nullptr;
    QPushButton* false_button = nullptr;

    // Numeric rows.
    QLineEdit* entry = nullptr;
    ContinuousSlider* slider = nullptr;
    QLabel* value_label = nullptr;

private:
    // The text the row shows for `value`.
    QString value_text_of(const IniValue& value) const;
    void show_number_text(const QString& value_text);
    void build_toggle(QWidget* editor, const QString& value_text);
    void build_numeric(QWidget* editor, const QString& value_text);
    void show_pressed(bool true_pressed);
    double default_number() const;
};
