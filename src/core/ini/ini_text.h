#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

#include "core/ini/ini_value.h"
#include "core/ini/option_catalogue.h"

// The text of an INI file, line by line. Only the lines of keys being written
// change; every other line keeps its text, only its line break becoming CR LF.

struct IniLine {
    QString text;  // without its line break
    bool has_break = false;
};

// Strict UTF-8; a byte-order mark stays, as the first character of the text.
std::optional<QString> decode_utf8(const QByteArray& bytes);

// Lines end at LF, CR LF or a lone CR.
std::vector<IniLine> split_ini_lines(const QString& text);

// A line holding "=": its leading white space, its key part (the trimmed text
// before the first "=", compared exactly) and its value part (everything after).
// A comment holding "=" has a key part that starts with the comment mark, and
// a byte-order mark is not white space, so neither matches a key.
struct KeyLine {
    QString indentation;
    QString key;
    QString value;
};
std::optional<KeyLine> parse_key_line(const QString& line);

// A value part as the reader types it: true or false in any letter case, else
// a decimal number, else the trimmed text.
IniValue value_read_from_file(const QString& value_part);

// Whether two values give a key the same setting: booleans alike whether kept
// as booleans or as text in any letter case ("True"), numbers alike by value
// whatever their kind or spelling (15, 15.0, "15.0"; NaN like NaN), any other
// text only when equal after trimming.
bool same_setting(const IniValue& a, const IniValue& b);

// For each key of the catalogue, the first line of that key whose value part
// is not empty, wherever it stands in the file: a text option's value part as
// it is, any other as value_read_from_file types it.
IniValueMap read_catalogue_values(const QString& text, const OptionCatalogue& catalogue);
