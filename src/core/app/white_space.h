#pragma once

#include <QString>

// The white space that trimming removes and that separates tokens: the ASCII
// controls \t \n \v \f \r, space, U+001C-U+001F, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and U+3000. Not U+200B, not U+FEFF.
bool is_white_space(char32_t c);

QString trim_white_space(const QString& text);
