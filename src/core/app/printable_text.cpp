/*
 * Swaps each unprintable character for U+FFFD, one UTF-16 unit for one, so the length and all
 * positions stay the same. Surrogate halves are not matched, so characters beyond U+FFFF survive.
 */
#include "core/app/printable_text.h"

#include <algorithm>

bool is_unprintable(char16_t c) {
    if (c == u'\t') return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

QString printable_text(const QString& text) {
    // Most lines hold nothing to replace: those are shared, not copied.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return is_unprintable(c.unicode()); }))
        return text;
    QString shown = text;
    // Writing through the loop detaches `shown`, which leaves the caller's `text` as it was.
    for (QChar& c : shown)
        if (is_unprintable(c.unicode())) c = QChar::ReplacementCharacter;
    return shown;
}
