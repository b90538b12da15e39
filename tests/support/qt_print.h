#pragma once

#include <QByteArray>
#include <QString>

#include <ostream>

#include "core/app/notice.h"

// GoogleTest shows these as text in failure messages instead of byte dumps.
// Include it in every file of a test program, or the linker may keep a
// printer made without it.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* out) { *out << '"' << bytes.toStdString() << '"'; }
inline void PrintTo(const Notice& notice, std::ostream* out) {
    const char* kinds[] = {"Information", "Warning", "Error"};
    *out << kinds[static_cast<int>(notice.kind)] << " box \"" << notice.title.toStdString() << "\": \""
         << notice.text.toStdString() << '"';
}
