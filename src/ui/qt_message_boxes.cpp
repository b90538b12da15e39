/*
 * Shows modal boxes and returns once the operator has answered. The four message kinds share one
 * helper around QMessageBox, while text and list input each set up a QInputDialog. Button texts
 * are set by hand, so they do not depend on Qt's translations.
 */
#include "ui/qt_message_boxes.h"

#include <QInputDialog>
#include <QPushButton>
#include <QMessageBox>

namespace {

QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                 const QString& text, bool yes_no) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    if (yes_no) {
        // A new text leaves the button's role and standard value alone. With no Cancel button, Qt
        // gives Escape and the window's close button to the one button with the No role, so
        // closing a question counts as No.
        box.addButton(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box.addButton(QMessageBox::No)->setText(QStringLiteral("否"));
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.addButton(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    }
    box.exec();
    // Turns the pressed button back into its enum value, which question() compares with Yes.
    return box.standardButton(box.clickedButton());
}

}  // namespace

void QtMessageBoxes::information(const QString& title, const QString& text) {
    show(parent_, QMessageBox::Information, title, text, false);
}

void QtMessageBoxes::warning(const QString& title, const QString& text) {
    show(parent_, QMessageBox::Warning, title, text, false);
}

void QtMessageBoxes::error(const QString& title, const QString& text) {
    show(parent_, QMessageBox::Critical, title, text, false);
}

bool QtMessageBoxes::question(const QString& title, const QString& text) {
    return show(parent_, QMessageBox::Question, title, text, true) == QMessageBox::Yes;
}

std::optional<QString> QtMessageBoxes::text_input(const QString& title, const QString& label,
                                                  const QString& initial) {
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(initial);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    // Cancelling gives nothing, while an empty text that was accepted comes back as an empty
    // string.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

std::optional<int> QtMessageBoxes::choose_item(const QString& title, const QString& label, const QStringList& items) {
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The dialog returns the text, not its position: with items a and b, choosing b finds 1. Equal
    // items would all give the index of the first, so callers need distinct texts.
    const int index = items.indexOf(dialog.textValue());
    // An empty list has nothing to match and ends here.
    if (index < 0) return std::nullopt;
    return index;
}
