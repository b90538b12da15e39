/*
 * Trims text by a fixed list of characters, which is wider than that of QString::trimmed(): U+001C
 * to U+001F count here too.
 */
#include "core/app/white_space.h"

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || (c >= 0x1C && c <= 0x1F) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

QString trim_white_space(const QString& text) {
    // Every white space character lies in the Basic Multilingual Plane.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_white_space(text[begin].unicode())) ++begin;
    while (end > begin && is_white_space(text[end - 1].unicode())) --end;
    // For "\t a b " begin is 2 and end is 5, which gives "a b". In all-white text begin reaches
    // the end, and the result is empty.
    return text.mid(begin, end - begin);
}
