#pragma once

#include <QString>

// Outside text (a log line, a name) as one row of a view: every control
// character but tab, and the separators with which a text document starts a
// new line or paragraph (U+2028, U+2029, and Qt's frame marks U+FDD0 and
// U+FDD1), becomes U+FFFD, so that one line stays one row and nothing in it
// is drawn as nothing.
bool is_unprintable(char16_t c);
QString printable_text(const QString& text);
