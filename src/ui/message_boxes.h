#pragma once

#include <QString>

#include <optional>

// The kinds of modal box. Every box of the tool goes through this, so
// tests can answer and read them.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void information(const QString& title, const QString& text) = 0;
    virtual void warning(const QString& title, const QString& text) = 0;
    virtual void error(const QString& title, const QString& text) = 0;
    // True for Yes.
    virtual bool question(const QString& title, const QString& text) = 0;
    // Asks for one line of text; nothing when the operator cancels.
    virtual std::optional<QString> text_input(const QString& title, const QString& label) = 0;
};
