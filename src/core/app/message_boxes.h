#pragma once

#include <QString>

// The four kinds of modal box. Every box of the tool goes through this, so
// tests can answer and read them.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void information(const QString& title, const QString& text) = 0;
    virtual void warning(const QString& title, const QString& text) = 0;
    virtual void error(const QString& title, const QString& text) = 0;
    // True for Yes.
    virtual bool question(const QString& title, const QString& text) = 0;
};
