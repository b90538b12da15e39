#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "core/ini/ini_value.h"

// What a save makes of an INI file, worked out on its bytes; which lines are
// key lines and what their key part is follows ini_text.h.

// What happens to the line breaks of the lines a rewrite keeps.
enum class KeptLineBreaks {
    // Every line break becomes CR LF (a last line without one stays without
    // one): the tool's working copies.
    CrLf,
    // Every kept line keeps its bytes, line break included, and a replaced line
    // keeps its line break: a file the server or the operator wrote.
    AsTheyAre,
};

// A key to add when the file has no line of it: after the last line that is
// not blank of the first section headed `ini_section` (a header line is the
// section's name in brackets, compared in any letter case and without the
// white space around it), else in a new section at the end of the file.
struct IniKeyToAdd {
    QString key;
    QString ini_section;  // without brackets: "ServerSettings"
};

// Every key line whose key is in `values` becomes indentation, key, "=" and
// the written form of the value, followed by CR LF (CrLf) or its own line
// break (AsTheyAre). Every key of `additions` that has a value and no key line
// in the file is added as "key=written form", in the order given; added lines
// and a header of a new section end with the file's line break (CR LF under
// CrLf; under AsTheyAre the file's first LF or CR LF, CR LF when it has none),
// and a new section has a blank line before it unless the file ends with one
// or is empty. A line that the additions follow gets a line break if it had
// none. `count` says how many lines were replaced, `added` how many keys were
// added. Works on the file's bytes, which must be valid UTF-8, so that a save
// converts no line it keeps.
struct RewrittenIni {
    QByteArray utf8;
    int count = 0;
    int added = 0;
};
RewrittenIni rewrite_ini(const QByteArray& utf8, const IniValueMap& values,
                         const std::vector<IniKeyToAdd>& additions, KeptLineBreaks kept);

// The same rewrite handed to `sink` in pieces, in order, as it is worked out:
// most pieces are runs of `utf8` itself, so a file written from them is never
// copied whole in memory. The pieces are valid only during the call to `sink`.
struct RewriteCounts {
    int count = 0;
    int added = 0;
};
using IniBytesSink = std::function<void(QByteArrayView)>;
RewriteCounts rewrite_ini_into(const QByteArray& utf8, const IniValueMap& values,
                               const std::vector<IniKeyToAdd>& additions, KeptLineBreaks kept,
                               const IniBytesSink& sink);

// The working copy's rewrite without additions: rewrite_ini(utf8, values, {}, KeptLineBreaks::CrLf).
RewrittenIni rewrite_key_lines(const QByteArray& utf8, const IniValueMap& values);
