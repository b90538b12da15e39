#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "core/config/config_table.h"

class ConfigStore;
class QWidget;

// A field of a tab and the member of the configuration it edits.
struct BoundField {
    ConfigKey key;
    // A QLineEdit, an editable QComboBox, a QCheckBox, or a QSpinBox for a port.
    QWidget* field;
    // What a text field shows for the member's text, and the member's text
    // for what it holds; the same text when null.
    QString (*shown)(const QString& text) = nullptr;
    QString (*stored)(const QString& shown) = nullptr;
    // The member takes the text once the operator has finished it (Enter, or
    // leaving the field), not at every key.
    bool when_finished = false;
};

// Shows each member in its field as the store holds it now, then passes
// every change of the field to the store at once, so that whatever reads the
// store (a start, a save) sees the fields as they stand. A check box is on as
// its member's type says and stores "true" or "false".
//
// A spin box cannot show a hand-edited text that is no port ("abc"): it
// shows the default, and the store keeps the text (a save writes it back, a
// start refuses it) until the operator changes the box. The lines returned
// say so, for the log; none when every field shows its member.
QStringList bind_fields(ConfigStore& store, const std::vector<BoundField>& fields);
