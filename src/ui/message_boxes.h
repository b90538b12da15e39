#pragma once

#include <QString>
#include <QStringList>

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
    // Asks for one line of text, `initial` filled in; nothing when the
    // operator cancels.
    virtual std::optional<QString> text_input(const QString& title, const QString& label,
                                              const QString& initial = {}) = 0;
    // Asks for one of `items` (the first chosen at first); its index, or
    // nothing when the operator cancels.
    virtual std::optional<int> choose_item(const QString& title, const QString& label, const QStringList& items) = 0;
};
