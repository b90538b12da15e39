/*
 * Ties input widgets to members of the configuration store. For each field, the widget's class
 * picks a binder, which first shows the stored text and only then connects the change signal, so
 * that filling a field writes nothing back. The connections end with their widget but hold the
 * store by reference, so it must outlive the fields.
 */
#include "ui/bound_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "core/app/printable_text.h"
#include "core/config/config_store.h"
#include "core/config/config_values.h"

namespace {

QString as_is(const QString& text) { return text; }

void bind_line_edit(ConfigStore& store, const BoundField& bound, QLineEdit* edit) {
    // A null conversion means the same text, which as_is supplies, so the code below calls it
    // without a test.
    const auto stored = bound.stored ? bound.stored : &as_is;
    edit->setText((bound.shown ? bound.shown : &as_is)(store.text(bound.key)));
    // The key and the conversion are copied, because the BoundField may be gone when the signal
    // comes.
    const auto take = [&store, key = bound.key, edit, stored] { store.set_text(key, stored(edit->text())); };
    if (bound.when_finished)
        QObject::connect(edit, &QLineEdit::editingFinished, edit, take);
    else
        QObject::connect(edit, &QLineEdit::textChanged, edit, take);
}

void bind_combo_box(ConfigStore& store, const BoundField& bound, QComboBox* combo) {
    const auto stored = bound.stored ? bound.stored : &as_is;
    const QString shown = (bound.shown ? bound.shown : &as_is)(store.text(bound.key));
    // A text that is one of the items chooses it, so that the list opens at it.
    const int index = combo->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) combo->setCurrentIndex(index);
    // Needed for a text that is not in the list: findText gives -1 and no item is chosen.
    combo->setEditText(shown);
    QObject::connect(
        combo, &QComboBox::currentTextChanged, combo,
        [&store, key = bound.key, stored](const QString& text) { store.set_text(key, stored(text)); });
}

void bind_check_box(ConfigStore& store, const BoundField& bound, QCheckBox* check) {
    check->setChecked(switch_is_on(bound.key, store.text(bound.key)));
    // Another spelling of the value stays in the store until the box is toggled, and switch_text
    // then replaces it.
    QObject::connect(check, &QCheckBox::toggled, check,
                     [&store, key = bound.key](bool on) { store.set_text(key, switch_text(on)); });
}

void bind_port_spin_box(ConfigStore& store, const BoundField& bound, QSpinBox* spin, QStringList& notes) {
    const QString& text = store.text(bound.key);
    if (const auto port = parse_port(text)) {
        spin->setValue(*port);
    } else {
        // A default that is no port either gives 0.
        const quint16 fallback = parse_port(config_default(bound.key)).value_or(0);
        spin->setValue(fallback);
        // One arg call fills all the places in a single pass, so a "%3" inside the stored text is
        // not taken for a placeholder.
        notes << QStringLiteral(
                     "配置中的%1 \"%2\" 不是 %3-%4 之间的整数，输入框显示默认值 %5，修改该项后才会替换原值")
                     .arg(config_label(bound.key), printable_text(text), QString::number(spin->minimum()),
                          QString::number(spin->maximum()), QString::number(fallback));
    }
    // Connected after setValue, or the fallback would overwrite the unreadable text in the store.
    QObject::connect(spin, &QSpinBox::valueChanged, spin,
                     [&store, key = bound.key](int port) { store.set_text(key, QString::number(port)); });
}

}  // namespace

QStringList bind_fields(ConfigStore& store, const std::vector<BoundField>& fields) {
    QStringList notes;
    for (const BoundField& bound : fields) {
        // None of these four classes derives from another, so the order of the tests does not
        // matter.
        if (auto* spin = qobject_cast<QSpinBox*>(bound.field))
            bind_port_spin_box(store, bound, spin, notes);
        else if (auto* check = qobject_cast<QCheckBox*>(bound.field))
            bind_check_box(store, bound, check);
        else if (auto* combo = qobject_cast<QComboBox*>(bound.field))
            bind_combo_box(store, bound, combo);
        else if (auto* edit = qobject_cast<QLineEdit*>(bound.field))
            bind_line_edit(store, bound, edit);
        else
            Q_ASSERT_X(false, "bind_fields", "a field of a kind that holds no member");
    }
    return notes;
}
