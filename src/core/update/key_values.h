#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <vector>

// Valve's KeyValues text, as steamcmd writes it in appmanifest_*.acf files
// and prints for app_info_print:
//
//   "AppState"
//   {
//       "appid"      "2430930"
//       "buildid"    "12345678"
//   }
//
// Tokens are quoted strings (escapes \" \\ \n \t; any other backslash stays
// as written, with the character after it) or bare runs of characters up to
// white space, a brace, a quote or "//". "//" outside quotes starts a comment
// that runs to the end of the line. A key is followed by its value or by a
// block "{ ... }"; line breaks are white space like any other. A bracketed
// condition such as [$WIN32] after a value, or between a key and its "{", is
// passed over. A leading byte-order mark is passed over.
//
// The text comes from outside: its size, the number of entries and the depth
// of blocks are limited, and the reader keeps its own stack of open blocks
// instead of recursing.

// One entry: a key with either a text value or an ordered list of entries
// (keys may repeat; the order of the text is kept).
struct KeyValues {
    QString key;
    QString value;                    // when !is_block
    std::vector<KeyValues> children;  // when is_block
    bool is_block = false;

    // The first entry of this block whose key matches, ignoring letter case;
    // null when there is none or this is not a block.
    const KeyValues* child(QStringView key) const;

    // The text value at the end of a path of keys below this entry, each step
    // taking the first match as child() does; nothing when a step is missing
    // or the last one is a block.
    std::optional<QString> value_at(std::initializer_list<QStringView> path) const;
};

struct KeyValuesParse {
    std::vector<KeyValues> roots;
    // Why the text was refused (Chinese, naming the line, e.g.
    // "第 12 行：引号没有闭合"); empty when it was read. Roots are empty
    // whenever this is not.
    QString error;
};

// Limits on the text read. Real manifests are about a kilobyte, and the
// answer of app_info_print is tens of kilobytes with a few thousand entries.
constexpr qsizetype KEY_VALUES_MAX_TEXT = 16 * 1024 * 1024;  // characters
constexpr int KEY_VALUES_MAX_ENTRIES = 200'000;
constexpr int KEY_VALUES_MAX_DEPTH = 64;  // blocks inside one another

KeyValuesParse parse_key_values(QStringView text);

// The app whose build ids these look for.
inline constexpr QStringView SERVER_APP_ID = u"2430930";

// The build id in the text of <install directory>/steamapps/appmanifest_2430930.acf:
// "buildid" in the first "AppState" block. A build id is 1 to 20 ASCII
// digits; anything else is refused. On failure *error (if given) gets a
// Chinese text for the operator.
std::optional<QString> installed_build_id(const QString& manifest_text, QString* error);

// The newest public build id in what steamcmd printed for
// "+app_info_print 2430930": the block that starts at a line holding only
// "2430930" with a line holding only "{" after it (blank lines between
// allowed), read up to its closing "}" so log lines around it do not matter;
// then "depots" → "branches" → "public" → "buildid". The first such block
// counts. Errors name lines of the whole output.
std::optional<QString> newest_public_build_id(const QString& steamcmd_output, QString* error);

// The download of the public branch in bytes: "depots" → <depot> →
// "manifests" → "public" → "size", summed over the app's Windows depots (a
// depot without an "oslist" counts). Nothing when no depot names a size.
std::optional<qint64> public_depots_size(const QString& steamcmd_output);
