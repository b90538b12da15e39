#include "ui/qt_message_boxes.h"

#include <QPushButton>
#include <QMessageBox>

namespace {

QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                 const QString& text, bool yes_no) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    if (yes_no) {
        box.addButton(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box.addButton(QMessageBox::No)->setText(QStringLiteral("否"));
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.addButton(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    }
    box.exec();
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
