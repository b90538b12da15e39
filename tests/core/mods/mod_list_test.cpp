/*
 * Checks the mod list from typed text to saved settings and server arguments. read_mod_input and
 * add_mod judge what a user types, mod_arguments builds the command line, and store_mod_list and
 * read_mod_list carry the list through two texts: "mods", with the enabled ids only, and
 * "mod_list", with the switches as well. Where the two texts disagree, "mods" decides what is
 * enabled and in which order.
 */
#include "core/mods/mod_list.h"

#include <gtest/gtest.h>

#include "core/config/config_texts.h"
#include "support/qt_print.h"

// Failures name the entries.
void PrintTo(const ModEntry& entry, std::ostream* out) {
    *out << entry.id.toStdString() << (entry.enabled ? "" : ":off") << (entry.passive ? ":passive" : "");
}

namespace {

// Members left out take their defaults: enabled and not passive.
ModEntry on(const char* id) { return {QString::fromLatin1(id)}; }
ModEntry off(const char* id) { return {QString::fromLatin1(id), false}; }
ModEntry passive(const char* id) { return {QString::fromLatin1(id), true, true}; }

TEST(ModList, TypedIdsAreAddedOrRefusedWithTheirReason) {
    const struct {
        const char* typed;
        const char* problem;  // nullptr: added as `added`
        const char* added = nullptr;
    } cases[] = {
        {"935708", nullptr, "935708"},
        {" 54321\t", nullptr, "54321"},
        {"0054321", nullptr, "54321"},
        {"9999999999", nullptr, "9999999999"},
        {"99999999999", "模组ID不能超过 10 位数字：99999999999"},
        {"12a45", "模组ID只能是数字：12a45"},
        {"-12345", "模组ID只能是数字：-12345"},
        {"１２３", "模组ID只能是数字：１２３"},  // full-width digits
        {"1,2", "模组ID只能是数字：1,2"},
        {"a\nb", "模组ID只能是数字：a\uFFFDb"},
        {"", "请填写模组ID（数字）"},
        {"https://www.curseforge.com/ark-survival-ascended/mods/stacking-mod", "请填写模组ID（数字）"},
        {"www.curseforge.com/ark-survival-ascended/mods/x", "请填写模组ID（数字）"},
        {"https://example.com/mods/123", "请填写模组ID（数字）"},
        {"12345", "模组 12345 已在列表中"},
        {"012345", "模组 12345 已在列表中"},
    };
    for (const auto& c : cases) {
        // A fresh list for each case, already holding 12345, so the last two cases meet a
        // duplicate. "012345" is refused too, since leading zeros are dropped before the
        // comparison.
        ModList list = {on("12345")};
        const auto problem = add_mod(list, QString::fromUtf8(c.typed));
        if (c.problem) {
            EXPECT_EQ(problem, QString::fromUtf8(c.problem)) << c.typed;
            // A refusal must leave the list as it was.
            EXPECT_EQ(list, (ModList{on("12345")})) << c.typed;
        } else {
            EXPECT_EQ(problem, std::nullopt) << c.typed;
            // The new entry goes to the end, enabled, in its shortened form: "0054321" is stored
            // as "54321".
            EXPECT_EQ(list, (ModList{on("12345"), on(c.added)})) << c.typed;
        }
    }
    // Refusals quote the typed text, so without a cut this one would run to 10,000 characters.
    const QString long_text = QStringLiteral("x").repeated(10'000);
    EXPECT_LT(read_mod_input(long_text).problem.size(), 100) << "a refusal is one short line";
}

TEST(ModList, APageAddressKeepsItsSlugForALookupWithAKey) {
    // The slug is the part after "/mods/" up to the next slash, query or fragment, so
    // "super_spyglass/files?x=1#top" gives "super_spyglass". An empty part or one with a space
    // gives none, and the host must match as a whole, not just begin with the right name.
    const std::pair<const char*, const char*> cases[] = {
        {"https://www.curseforge.com/ark-survival-ascended/mods/stacking-mod", "stacking-mod"},
        {"https://www.curseforge.com/ark-survival-ascended/mods/super_spyglass/files?x=1#top",
         "super_spyglass"},
        {"curseforge.com/ark-survival-ascended/mods/cybers-structures", "cybers-structures"},
        {"https://www.curseforge.com/ark-survival-ascended/mods/", ""},
        {"https://www.curseforge.com/ark-survival-ascended/mods/a b", ""},
        {"https://curseforge.com.example.org/ark-survival-ascended/mods/x", ""},
    };
    for (const auto& [typed, slug] : cases) {
        const ModInput input = read_mod_input(QString::fromUtf8(typed));
        EXPECT_EQ(input.page_slug, QString::fromUtf8(slug)) << typed;
        EXPECT_EQ(input.id, QString()) << typed;
        // The request for a number stands even when a slug was found, so a caller that cannot look
        // the slug up still has a message to show.
        EXPECT_EQ(input.problem, QStringLiteral("请填写模组ID（数字）")) << typed;
    }
}

TEST(ModList, TheCommandLoadsTheEnabledInOrderAndTheirPassiveOnesAlsoAsPassive) {
    // Passive mods appear in both arguments, each in list order. An argument with no ids is left
    // out altogether rather than written empty.
    const std::pair<ModList, QStringList> cases[] = {
        {{}, {}},
        {{on("3"), on("1"), on("2")}, {"-mods=3,1,2"}},
        {{on("3"), off("1"), on("2")}, {"-mods=3,2"}},
        {{off("3")}, {}},
        {{passive("3"), on("1"), passive("2")}, {"-mods=3,1,2", "-passivemods=3,2"}},
        // A disabled mod is not loaded at all, passive or not.
        {{on("1"), {"2", false, true}}, {"-mods=1"}},
    };
    for (const auto& [list, arguments] : cases) EXPECT_EQ(mod_arguments(list), arguments);
}

TEST(ModList, BothMembersHoldTheListAndModsStaysReadableWithoutIt) {
    // In the third case "mods" keeps just 935708 and 67890, as the other two are disabled;
    // "mod_list" adds ":off" and ":passive", in that order. It is written only when some entry is
    // disabled or passive.
    const struct {
        ModList list;
        const char* mods;
        const char* mod_list;
    } cases[] = {
        {{}, "", ""},
        // Nothing that "mods" cannot tell: no second member.
        {{on("935708"), on("12345")}, "935708,12345", ""},
        {{on("935708"), off("12345"), passive("67890"), {"4444", false, true}},
         "935708,67890",
         "935708,12345:off,67890:passive,4444:off:passive"},
        {{off("1")}, "", "1:off"},
    };
    for (const auto& c : cases) {
        ConfigTexts texts;
        store_mod_list(texts, c.list);
        EXPECT_EQ(texts[ConfigKey::Mods], QString::fromLatin1(c.mods));
        EXPECT_EQ(texts[ConfigKey::ModList], QString::fromLatin1(c.mod_list));
        // What a tool that knows no list reads.
        EXPECT_TRUE(parse_mod_ids(texts[ConfigKey::Mods])) << c.mods;
        // Reading back both texts must give the same list, including order and switches.
        const Parsed<ModList> back = read_mod_list(texts[ConfigKey::Mods], texts[ConfigKey::ModList]);
        EXPECT_EQ(back.error, QString());
        EXPECT_EQ(back.value, c.list) << c.mod_list;
    }
}

TEST(ModList, ModsWinsWhereAToolWithoutTheListChangedIt) {
    // With "3,1" over "1,2:off,3:passive", the disabled 2 keeps the second place while 3 and 1
    // fill the places around it in their new order, and 3 stays passive. An id missing from "mods"
    // is dropped unless it was disabled, and one found there is enabled even if the list says
    // ":off". A repeat within "mods" is dropped silently, so "1,2,1" reads as 1 and 2.
    const struct {
        const char* mods;
        const char* mod_list;
        ModList expected;
    } cases[] = {
        // A file of the previous version, without the list.
        {"12345,022333", "", {on("12345"), on("022333")}},
        {"1,2,1", "", {on("1"), on("2")}},
        // Unchanged.
        {"1,3", "1,2:off,3:passive", {on("1"), off("2"), passive("3")}},
        // Mods added, removed, reordered outside: the disabled ones stay at
        // their places, the passive keep their switch.
        {"1,3,4", "1,2:off,3:passive", {on("1"), off("2"), passive("3"), on("4")}},
        {"3,1", "1,2:off,3:passive", {passive("3"), off("2"), on("1")}},
        {"", "1,2:off,3:passive", {off("2")}},
        // Ticked on by hand in "mods".
        {"1,2", "1,2:off", {on("1"), on("2")}},
    };
    for (const auto& c : cases) {
        const Parsed<ModList> read =
            read_mod_list(QString::fromLatin1(c.mods), QString::fromLatin1(c.mod_list));
        EXPECT_EQ(read.error, QString()) << c.mods << " / " << c.mod_list;
        EXPECT_EQ(read.value, c.expected) << c.mods << " / " << c.mod_list;
    }
}

TEST(ModList, TextsThatDoNotReadAreRefusedByName) {
    // Unlike a repeat in "mods", one in "mod_list" is an error; 2 and 02 count as the same mod,
    // and the message quotes the later spelling. Messages about "mod_list" quote just the entry
    // that failed, which for a trailing comma is empty, so nothing follows the colon.
    const struct {
        const char* mods;
        const char* mod_list;
        const char* problem;
    } cases[] = {
        {"123,", "", "Mods只能是用英文逗号分隔的模组ID（数字）"},
        {"12345678901", "", "模组ID不能超过 10 位数字：12345678901"},
        {"1", "1,x:off", "模组列表（mod_list）无法读取：x:off"},
        {"1", "1,2:on", "模组列表（mod_list）无法读取：2:on"},
        {"1", "1,2:off:off", "模组列表（mod_list）无法读取：2:off:off"},
        {"1", "1,", "模组列表（mod_list）无法读取："},
        {"1", R"([{"id":"1"}])", R"(模组列表（mod_list）无法读取：[{"id":"1"}])"},
        {"1", "1,2:off,02:off", "模组 02 已在列表中"},
    };
    for (const auto& c : cases) {
        const Parsed<ModList> read = read_mod_list(QString::fromUtf8(c.mods), QString::fromUtf8(c.mod_list));
        EXPECT_EQ(read.error, QString::fromUtf8(c.problem)) << c.mods << " / " << c.mod_list;
    }
}

}  // namespace
