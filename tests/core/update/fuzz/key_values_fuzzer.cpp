// libFuzzer target: random bytes, read as UTF-8, as KeyValues text, as a
// manifest and as steamcmd output. Nothing crashes; a text is either read or
// refused with a message, never both; no block is deeper than the limit; a
// build id handed out is digits only. A text that reads, wrapped in the app's
// block or an AppState block, gives the finders the build id its entries
// hold.

#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/update/key_values.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// Depth of the deepest block, counting entries on the way; no recursion.
int deepest(const std::vector<KeyValues>& roots, int& entries) {
    struct At {
        const std::vector<KeyValues>* list;
        int depth;
    };
    std::vector<At> pending{{&roots, 0}};
    int deepest_block = 0;
    while (!pending.empty()) {
        const At at = pending.back();
        pending.pop_back();
        for (const KeyValues& entry : *at.list) {
            ++entries;
            check(entry.is_block || entry.children.empty());
            if (!entry.is_block) continue;
            deepest_block = std::max(deepest_block, at.depth + 1);
            pending.push_back({&entry.children, at.depth + 1});
        }
    }
    return deepest_block;
}

bool digits_only(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return false;
    for (const QChar c : *value)
        if (c < u'0' || c > u'9') return false;
    return true;
}

void check_finder_result(const std::optional<QString>& found, const QString& error) {
    if (found)
        check(digits_only(found) && error.isEmpty());
    else
        check(!error.isEmpty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    const KeyValuesParse parsed = parse_key_values(text);
    int entries = 0;
    const int depth = deepest(parsed.roots, entries);
    check(depth <= KEY_VALUES_MAX_DEPTH && entries <= KEY_VALUES_MAX_ENTRIES);
    if (!parsed.error.isEmpty()) check(parsed.roots.empty());

    QString error;
    const auto installed = installed_build_id(text, &error);
    check_finder_result(installed, error);
    if (!parsed.error.isEmpty()) check(!installed);

    error.clear();
    check_finder_result(newest_public_build_id(text, &error), error);

    if (!parsed.error.isEmpty() || depth >= KEY_VALUES_MAX_DEPTH || entries >= KEY_VALUES_MAX_ENTRIES)
        return 0;

    // The same entries inside the app's block, between log lines.
    KeyValues app;
    app.is_block = true;
    app.children = parsed.roots;
    const auto expected_newest = app.value_at({u"depots", u"branches", u"public", u"buildid"});
    error.clear();
    const auto newest = newest_public_build_id(QStringLiteral("Loading Steam API...OK\n\"2430930\"\n{\n") +
                                                   text + QStringLiteral("\n}\nUnloading \"\n"),
                                               &error);
    check_finder_result(newest, error);
    check(newest ==
          (digits_only(expected_newest) && expected_newest->size() <= 20 ? expected_newest : std::nullopt));

    // The same entries as an AppState block.
    const auto expected_installed = app.value_at({u"buildid"});
    error.clear();
    const auto installed_again =
        installed_build_id(QStringLiteral("\"AppState\"\n{\n") + text + QStringLiteral("\n}\n"), &error);
    check_finder_result(installed_again, error);
    check(installed_again == (digits_only(expected_installed) && expected_installed->size() <= 20
                                  ? expected_installed
                                  : std::nullopt));
    return 0;
}
