#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

// GoogleTest shows these as text in failure messages instead of byte dumps.
// Include it in every file of a test program, or the linker may keep a
// printer made without it.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* out) { *out << '"' << bytes.toStdString() << '"'; }
