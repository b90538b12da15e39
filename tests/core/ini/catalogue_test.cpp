/*
 * Checks the option catalogues behind the two ini files, and the loader that builds such
 * catalogues from JSON. The data tests walk the built-in catalogues section by section: first each
 * row by itself, then against a fixture of earlier rows, then the labels and order of the stat
 * tables. The loader tests feed short JSON texts through load, expecting either expanded options
 * or an error. A change to the catalogue data has to keep the earlier rows in their relative
 * order, since the comparison moves forward through each section and does not look back.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "core/ini/option_catalogue.h"
#include "support/qt_print.h"

namespace {

// One built-in catalogue with what the tests need to know about its file. The name is also the key
// of that file's part in the fixture, and the first entry of ini_sections is the section assumed
// for fixture rows that state none. The catalogue is pointed to, not owned.
struct CatalogueFile {
    const char* name;
    const OptionCatalogue* catalogue;
    QStringList ini_sections;  // where its options may stand
};

std::vector<CatalogueFile> catalogue_files() {
    return {
        {"Game.ini", &game_ini_catalogue(), {QStringLiteral("/Script/ShooterGame.ShooterGameMode")}},
        {"GameUserSettings.ini",
         &game_user_settings_catalogue(),
         {QStringLiteral("ServerSettings"), QStringLiteral("SessionSettings"),
          QStringLiteral("MessageOfTheDay"), QStringLiteral("/Script/Engine.GameSession")}},
    };
}

// Brings both numeric kinds to a double so that they can be compared with a range. A switch or a
// text gives no value, which the range checks use to spot a range on something that is not a
// number.
std::optional<double> number_of(const IniValue& value) {
    if (const auto* whole = std::get_if<WholeNumber>(&value)) return whole->to_double();
    if (const auto* number = std::get_if<double>(&value)) return *number;
    return std::nullopt;
}

// Looks for the key in sections with this title alone, so an equal key under another title is not
// mistaken for it. The result points into the catalogue passed in and is null when nothing
// matches.
const CatalogueOption* find(const OptionCatalogue& catalogue, const QString& title, const QString& key) {
    for (const auto& section : catalogue) {
        if (section.title != title) continue;
        for (const auto& option : section.options)
            if (option.key == key) return &option;
    }
    return nullptr;
}

// Every option of the data as a row needs it: a key the file can hold, a label
// and a tooltip, a default that its own range lets through.
TEST(OptionCatalogueData, EveryOptionIsComplete) {
    // A letter, then letters, digits or underscores, then at most one index of one or two digits:
    // Per[11] passes, while Per[123] and a key with a space do not.
    const QRegularExpression key_form(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*(\\[[0-9]{1,2}\\])?$"));
    for (const CatalogueFile& file : catalogue_files()) {
        SCOPED_TRACE(file.name);
        for (const auto& section : *file.catalogue) {
            EXPECT_FALSE(section.title.isEmpty());
            EXPECT_FALSE(section.options.empty()) << section.title.toStdString();
            // Starts afresh for each section, so a key may not repeat within one section but may
            // appear in another.
            QSet<QString> in_section;
            for (const auto& option : section.options) {
                const std::string key = option.key.toStdString();
                EXPECT_TRUE(key_form.match(option.key).hasMatch()) << key;
                EXPECT_FALSE(in_section.contains(option.key))
                    << "twice in " << section.title.toStdString() << ": " << key;
                in_section.insert(option.key);
                EXPECT_FALSE(option.label.trimmed().isEmpty()) << key;
                EXPECT_FALSE(option.description.trimmed().isEmpty()) << key;
                EXPECT_FALSE(option.description.contains(QLatin1Char('\n'))) << key;
                EXPECT_TRUE(file.ini_sections.contains(option.ini_section))
                    << key << " in " << option.ini_section.toStdString();
                // Either end of a range may be absent, and each check runs only for the ends that
                // exist. Both ends are inclusive: a default of 0 with a minimum of 0 passes.
                if (option.minimum && option.maximum) EXPECT_LE(*option.minimum, *option.maximum) << key;
                const auto number = number_of(option.default_value);
                if (option.minimum || option.maximum)
                    EXPECT_TRUE(number.has_value()) << key << ": a range needs a number";
                if (number && option.minimum) EXPECT_GE(*number, *option.minimum) << key;
                if (number && option.maximum) EXPECT_LE(*number, *option.maximum) << key;
            }
        }
    }
}

// The rows of earlier versions: operators know them by their labels, and
// saved files hold their keys.
QJsonObject earlier_catalogue() {
    QFile file(QStringLiteral(EARLIER_CATALOGUE_FIXTURE));
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value. If
    // the file does not open, the object comes out empty and the test using it stops at its check
    // for empty sections.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Earlier rows keyed per stat named the wrong stat for most indices; they are
// cells of the stat tables now, named after the stat the game gives the index.
bool is_earlier_stat_row(const QString& key) {
    static const QRegularExpression form(
        QStringLiteral("^PerLevelStatsMultiplier_(Player|DinoWild|DinoTamed)\\[[0-9]\\]$"));
    return form.match(key).hasMatch();
}

TEST(OptionCatalogueData, EarlierRowsKeepTheirSectionsOrderLabelsAndDefaults) {
    const QJsonObject earlier = earlier_catalogue();
    for (const CatalogueFile& file : catalogue_files()) {
        SCOPED_TRACE(file.name);
        const QJsonArray sections = earlier.value(QLatin1String(file.name)).toArray();
        ASSERT_FALSE(sections.isEmpty());
        // The catalogue may have grown, but new sections have to come after the earlier ones,
        // because the loop pairs the two lists by position.
        ASSERT_GE(file.catalogue->size(), static_cast<std::size_t>(sections.size()));
        for (qsizetype s = 0; s < sections.size(); ++s) {
            const QJsonObject earlier_section = sections[s].toObject();
            const CatalogueSection& section = (*file.catalogue)[static_cast<std::size_t>(s)];
            EXPECT_EQ(section.title, earlier_section.value(QLatin1String("title")).toString());
            // The earlier rows are, in their order, among the section's rows.
            std::size_t next = 0;
            for (const QJsonValue& row_value : earlier_section.value(QLatin1String("options")).toArray()) {
                const QJsonObject row = row_value.toObject();
                const QString key = row.value(QLatin1String("key")).toString();
                // Stat rows need only exist as cells under the same title. Their labels were
                // wrong, so they are not compared, and the skip leaves the position in the section
                // untouched because the cells may stand elsewhere in it.
                if (is_earlier_stat_row(key)) {
                    const CatalogueOption* cell = find(*file.catalogue, section.title, key);
                    ASSERT_NE(cell, nullptr) << key.toStdString();
                    EXPECT_TRUE(cell->is_stat_cell()) << key.toStdString();
                    continue;
                }
                while (next < section.options.size() && section.options[next].key != key) ++next;
                // The search resumes where the last match ended. With earlier rows A, C and
                // current rows A, B, C, it finds A at 0, passes over the new B and finds C at 2.
                // Were the current order C, A, then C would be passed over while A is sought, and
                // the search for C would run off the end.
                ASSERT_LT(next, section.options.size()) << key.toStdString() << " missing or out of order";
                const CatalogueOption& option = section.options[next];
                EXPECT_EQ(option.label, row.value(QLatin1String("label")).toString()) << key.toStdString();
                // A fixture row without its own ini_section belongs to the file's first one, for
                // Game.ini the ShooterGameMode section.
                EXPECT_EQ(option.ini_section,
                          row.value(QLatin1String("ini_section")).toString(file.ini_sections.front()))
                    << key.toStdString();
                const QString type = row.value(QLatin1String("type")).toString();
                const QJsonValue earlier_default = row.value(QLatin1String("default"));
                // The fixture's type picks the kind of value to compare with, so a row that turned
                // from whole to decimal fails even if the number is equal. Types other than bool
                // and whole are compared as decimals.
                if (type == QLatin1String("bool")) {
                    EXPECT_TRUE(option.default_value == IniValue(earlier_default.toBool()))
                        << key.toStdString();
                } else if (type == QLatin1String("whole")) {
                    EXPECT_TRUE(option.default_value == IniValue(WholeNumber(earlier_default.toInteger())))
                        << key.toStdString();
                } else {
                    EXPECT_TRUE(option.default_value == IniValue(earlier_default.toDouble()))
                        << key.toStdString();
                }
                // Steps past the matched row, so that one current row cannot answer for two
                // earlier ones.
                ++next;
            }
        }
    }
}

// The game numbers the stats 0 to 11; a label names the stat of its index.
TEST(OptionCatalogueData, StatTablesNameEachIndexAfterItsStat) {
    const OptionCatalogue& catalogue = game_ini_catalogue();
    struct Case {
        const char* title;
        const char* key;
        const char* label;
        IniValue default_value;
    };
    // Each label is the table's name followed by the stat's: 玩家 and 生命 for index 0. The samples
    // include index 11, which needs two digits, and both dinosaur tables, so a shifted list of
    // names would show in several places.
    const Case cases[] = {
        {"玩家属性", "PerLevelStatsMultiplier_Player[0]", "玩家生命", 1.0},
        {"玩家属性", "PerLevelStatsMultiplier_Player[5]", "玩家水分", 1.0},
        {"玩家属性", "PerLevelStatsMultiplier_Player[8]", "玩家近战伤害", 1.0},
        {"玩家属性", "PerLevelStatsMultiplier_Player[11]", "玩家制作速度", 1.0},
        {"恐龙属性", "PerLevelStatsMultiplier_DinoWild[2]", "野生恐龙眩晕", 1.0},
        {"恐龙属性", "PerLevelStatsMultiplier_DinoWild[7]", "野生恐龙重量", 1.0},
        {"恐龙属性", "PerLevelStatsMultiplier_DinoTamed[9]", "驯服恐龙移动速度", 1.0},
    };
    for (const Case& c : cases) {
        const CatalogueOption* option = find(catalogue, QString::fromUtf8(c.title), QString::fromUtf8(c.key));
        ASSERT_NE(option, nullptr) << c.key;
        EXPECT_EQ(option->label, QString::fromUtf8(c.label)) << c.key;
        EXPECT_TRUE(option->default_value == c.default_value) << c.key;
    }
    // Each table's cells stand together, in the order of their indices.
    for (const char* table : {"PerLevelStatsMultiplier_Player", "PerLevelStatsMultiplier_DinoWild",
                              "PerLevelStatsMultiplier_DinoTamed", "PerLevelStatsMultiplier_DinoTamed_Add",
                              "PerLevelStatsMultiplier_DinoTamed_Affinity"}) {
        // Gathers the indices in catalogue order across all sections, so a table split over two
        // sections would still have to ascend.
        std::vector<int> indices;
        for (const auto& section : catalogue)
            for (const auto& option : section.options)
                if (option.stat_table == QLatin1String(table)) indices.push_back(option.stat_index);
        // An empty list counts as sorted, so a misspelt or vanished table would pass the next
        // check without this one.
        ASSERT_FALSE(indices.empty()) << table;
        EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end())) << table;
    }
}

TEST(OptionCatalogueData, TheMessageOfTheDayIsText) {
    // Searches by key alone, whatever the section title, and the last match wins. The ini section
    // is checked afterwards, since the text has to land under MessageOfTheDay and not with the
    // server settings.
    const CatalogueOption* message = nullptr;
    for (const auto& section : game_user_settings_catalogue())
        for (const auto& option : section.options)
            if (option.key == QLatin1String("Message")) message = &option;
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->is_text());
    EXPECT_EQ(message->ini_section, QStringLiteral("MessageOfTheDay"));
}

LoadedCatalogue load(const char* json) { return load_option_catalogue(QByteArray(json)); }

TEST(OptionCatalogueLoader, ExpandsAStatTable) {
    // Three rows give four options, because the table row becomes one option for each index in
    // "stats", in place: A, Per[0], Per[2], M. Index 1 is left out, yet Per[2] still takes the
    // third name, 眩晕: names go by index, not by position in "stats". The "defaults" entry for 2
    // replaces 1.0 with 0.5 for that cell alone. Rows without an ini_section inherit "S", while A
    // overrides it with "Other".
    const LoadedCatalogue loaded = load(R"({"ini_section": "S", "stat_names": ["生命", "耐力", "眩晕"],
        "sections": [{"title": "T", "options": [
          {"key": "A", "label": "甲", "type": "whole", "default": 5, "min": 0, "max": 9, "description": "d",
           "ini_section": "Other"},
          {"stat_table": "Per", "label": "玩家", "type": "decimal", "default": 1.0, "defaults": {"2": 0.5},
           "stats": [0, 2], "max": 10, "description": "每级"},
          {"key": "M", "label": "消息", "type": "text", "default": "", "description": "m"}]}]})");
    ASSERT_TRUE(loaded.error.isEmpty()) << loaded.error.toStdString();
    ASSERT_EQ(loaded.catalogue.size(), 1u);
    const auto& options = loaded.catalogue[0].options;
    ASSERT_EQ(options.size(), 4u);
    EXPECT_TRUE(options[0].default_value == IniValue(WholeNumber(5)));
    EXPECT_EQ(options[0].ini_section, QStringLiteral("Other"));
    EXPECT_EQ(options[0].minimum, 0.0);
    EXPECT_EQ(options[0].maximum, 9.0);
    EXPECT_FALSE(options[0].is_stat_cell());
    EXPECT_EQ(options[1].key, QStringLiteral("Per[0]"));
    EXPECT_EQ(options[1].label, QStringLiteral("玩家生命"));
    EXPECT_TRUE(options[1].default_value == IniValue(1.0));
    EXPECT_EQ(options[2].key, QStringLiteral("Per[2]"));
    EXPECT_EQ(options[2].stat_name, QStringLiteral("眩晕"));
    EXPECT_EQ(options[2].table_label, QStringLiteral("玩家"));
    EXPECT_TRUE(options[2].default_value == IniValue(0.5));
    EXPECT_EQ(options[2].ini_section, QStringLiteral("S"));
    // The table row's limit is passed on to the cells made from it.
    EXPECT_EQ(options[2].maximum, 10.0);
    EXPECT_TRUE(options[3].is_text());
}

TEST(OptionCatalogueLoader, RefusesBrokenData) {
    // Among the faults are an empty section list, a row without a key, a default that does not fit
    // its type (1 for bool, 1.5 for whole), the unknown type "number", a minimum given as a
    // string, and stat index 1 where one name leaves only index 0. The test asks for some error
    // and does not pin its wording.
    const char* const broken[] = {
        "not json",
        R"({"sections": []})",
        R"({"sections": [{"title": "T", "options": [{"label": "x", "type": "bool", "default": true}]}]})",
        R"({"sections": [{"title": "T", "options": [{"key": "K", "type": "bool", "default": 1}]}]})",
        R"({"sections": [{"title": "T", "options": [{"key": "K", "type": "whole", "default": 1.5}]}]})",
        R"({"sections": [{"title": "T", "options": [{"key": "K", "type": "number", "default": 1}]}]})",
        R"({"sections": [{"title": "T", "options": [{"key": "K", "type": "whole", "default": 1, "min": "0"}]}]})",
        R"({"stat_names": ["a"], "sections": [{"title": "T", "options": [
            {"stat_table": "P", "type": "decimal", "default": 1.0, "stats": [1]}]}]})",
    };
    for (const char* json : broken) EXPECT_FALSE(load(json).error.isEmpty()) << json;
}

}  // namespace
