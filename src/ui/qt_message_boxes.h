/*
 * Implements the tool's message boxes with Qt dialogs over one parent window, which is set after
 * construction.
 */
#pragma once

#include <QPointer>
#include <QWidget>

#include "ui/message_boxes.h"

// Modal boxes over the main window, with Chinese button texts.
class QtMessageBoxes : public MessageBoxes {
public:
    // Until this is called the parent is null and boxes open without one.
    void set_parent(QWidget* parent) { parent_ = parent; }

    void information(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;
    void error(const QString& title, const QString& text) override;
    bool question(const QString& title, const QString& text) override;
    std::optional<QString> text_input(const QString& title, const QString& label, const QString& initial) override;
    std::optional<int> choose_item(const QString& title, const QString& label, const QStringList& items) override;

private:
    // Becomes null by itself when the window is deleted, so no later box gets a dangling parent.
    QPointer<QWidget> parent_;
};
