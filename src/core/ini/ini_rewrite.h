#pragma once

#include <QByteArray>

#include "core/ini/ini_value.h"

// What a save makes of a working copy, worked out on its bytes; which lines
// are key lines and what their key part is follows ini_text.h.

// Every key line whose key is in `values` becomes indentation, key, "=", the
// written form of the value and CR LF; every other line keeps its bytes, its
// line break becoming CR LF (a last line without one stays without one).
// `count` says how many lines were replaced. Works on the file's bytes, which
// must be valid UTF-8, so that a save converts no line it keeps.
struct RewrittenIni {
    QByteArray utf8;
    int count = 0;
};
RewrittenIni rewrite_key_lines(const QByteArray& utf8, const IniValueMap& values);
