/*
 * Turns JSON text into titled sections of options and serves the two catalogues built into the
 * program. The loader walks sections and options in order, builds one option from a plain entry
 * and expands a per-stat table into one option for each stat. The helpers throw BadData at the
 * first fault; the loader adds the option's name and section to the reason and returns it as the
 * error with an empty catalogue, so a half-read one does not get out. The built-in accessors load
 * on first use and end the program on an error.
 */
#include "core/ini/option_catalogue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>

namespace {

// Why a part of the data is not an option, with where it stands.
struct BadData {
    // A helper gives the bare reason; the option loop rethrows it with the option and section in
    // front.
    QString what;
};

// A missing member or one that is not a string gives an empty text, not an error. The caller has
// to check where empty is not acceptable, as plain_option does for the key.
QString text_of(const QJsonObject& object, const char* name) {
    return object.value(QLatin1String(name)).toString();
}

// An absent member means no limit. A member that is present has to be a number: even a JSON null
// is refused, since null is not undefined.
std::optional<double> number_of(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined()) return std::nullopt;
    if (!value.isDouble()) throw BadData{QStringLiteral("%1 is not a number").arg(QLatin1String(name))};
    return value.toDouble();
}

// A value of the option's type: a default has to be of the kind the row edits.
IniValue value_of(const QJsonValue& value, const QString& type) {
    // JSON has one number kind, so the type text decides: 3 becomes a WholeNumber under "whole"
    // and the double 3.0 under "decimal".
    if (type == QLatin1String("bool") && value.isBool()) return value.toBool();
    if (type == QLatin1String("decimal") && value.isDouble()) return value.toDouble();
    if (type == QLatin1String("text") && value.isString()) return value.toString();
    if (type == QLatin1String("whole") && value.isDouble()) {
        const double number = value.toDouble();
        // Exact in a double: the data holds no larger whole numbers.
        constexpr double LARGEST_EXACT = 9007199254740992.0;
        // The first test turns away fractions such as 1.5. The second keeps the cast to qint64 in
        // range and stops at 2^53, above which a double can no longer hold each whole number.
        if (std::floor(number) == number && std::fabs(number) <= LARGEST_EXACT)
            return WholeNumber(static_cast<qint64>(number));
    }
    // An unknown type name and a missing default end here too, so every option needs both.
    throw BadData{QStringLiteral("the default is not of type \"%1\"").arg(type)};
}

CatalogueOption plain_option(const QJsonObject& object, const QString& file_ini_section) {
    CatalogueOption option;
    option.key = text_of(object, "key");
    option.label = text_of(object, "label");
    option.description = text_of(object, "description");
    option.default_value = value_of(object.value(QLatin1String("default")), text_of(object, "type"));
    // Presence decides, not content: an option that has the member does not fall back to the
    // file's section, even when its text is empty.
    option.ini_section =
        object.contains(QLatin1String("ini_section")) ? text_of(object, "ini_section") : file_ini_section;
    option.minimum = number_of(object, "min");
    option.maximum = number_of(object, "max");
    // A key that is missing or not a string reads as empty, so this catches those as well.
    if (option.key.isEmpty()) throw BadData{QStringLiteral("an option without a key")};
    return option;
}

// A per-stat table: one option for each of its stats, "<table>[<index>]".
std::vector<CatalogueOption> stat_table_options(const QJsonObject& object, const QString& file_ini_section,
                                                const QStringList& stat_names) {
    // The table is read as a plain option whose key is the table's name, so the shared fields are
    // checked once. It follows that a table needs its own "default", even when "defaults" covers
    // each of its stats.
    const CatalogueOption shared = [&] {
        QJsonObject plain = object;
        plain.insert(QStringLiteral("key"), object.value(QLatin1String("stat_table")));
        return plain_option(plain, file_ini_section);
    }();
    std::vector<int> indices;
    // "stats" picks the stats and their order: [7, 0] gives the cells [7] and [0]. Without it the
    // table has a cell for each name in stat_names.
    if (object.contains(QLatin1String("stats"))) {
        // An entry that is not a whole number becomes -1, which the range check below refuses.
        for (const QJsonValue& index : object.value(QLatin1String("stats")).toArray())
            indices.push_back(index.toInt(-1));
    } else {
        for (int index = 0; index < stat_names.size(); ++index) indices.push_back(index);
    }
    // JSON object keys are texts, so the stat index is looked up as one: {"5": 2} changes the
    // default of cell [5] and leaves the others with the table's.
    const QJsonObject defaults = object.value(QLatin1String("defaults")).toObject();
    const QString type = text_of(object, "type");
    std::vector<CatalogueOption> options;
    for (const int index : indices) {
        if (index < 0 || index >= stat_names.size())
            throw BadData{QStringLiteral("%1 has a stat index without a name").arg(shared.key)};
        CatalogueOption option = shared;
        option.key = QStringLiteral("%1[%2]").arg(shared.key).arg(index);
        // The table's key cannot be empty here, as plain_option refused that; is_stat_cell relies
        // on it.
        option.stat_table = shared.key;
        option.table_label = shared.label;
        option.stat_index = index;
        option.stat_name = stat_names[index];
        option.label = shared.label + option.stat_name;
        const QJsonValue own_default = defaults.value(QString::number(index));
        if (!own_default.isUndefined()) option.default_value = value_of(own_default, type);
        options.push_back(std::move(option));
    }
    return options;
}

// The data is part of the program and checked by its tests: a catalogue that
// is missing or broken is a build fault, not something an operator can mend.
OptionCatalogue built_in_catalogue(const char* resource) {
    // qFatal does not return, so the code after each check can count on an open file and a loaded
    // catalogue.
    QFile file(QString::fromLatin1(resource));
    if (!file.open(QIODevice::ReadOnly)) qFatal("The option catalogue %s is not built in", resource);
    LoadedCatalogue loaded = load_option_catalogue(file.readAll());
    if (!loaded.error.isEmpty())
        qFatal("The option catalogue %s is broken: %s", resource, qPrintable(loaded.error));
    // A member of a local is not moved by a plain return; without std::move the whole catalogue
    // would be copied.
    return std::move(loaded.catalogue);
}

}  // namespace

LoadedCatalogue load_option_catalogue(const QByteArray& json) {
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parse_error);
    if (parse_error.error != QJsonParseError::NoError) return {{}, parse_error.errorString()};
    // Text whose top level is an array gives an empty object here and is refused at the end for
    // having no sections.
    const QJsonObject top = document.object();
    const QString file_ini_section = text_of(top, "ini_section");
    // A name's position is its stat index. An entry that is not a text still takes its place as an
    // empty name, so the later indices do not shift.
    QStringList stat_names;
    for (const QJsonValue& name : top.value(QLatin1String("stat_names")).toArray())
        stat_names << name.toString();
    OptionCatalogue catalogue;
    try {
        for (const QJsonValue& section_value : top.value(QLatin1String("sections")).toArray()) {
            const QJsonObject section_object = section_value.toObject();
            CatalogueSection section{text_of(section_object, "title"), {}};
            for (const QJsonValue& option_value : section_object.value(QLatin1String("options")).toArray()) {
                const QJsonObject object = option_value.toObject();
                try {
                    // The presence of "stat_table" makes an entry a table; a "key" beside it is
                    // overwritten by the table's name.
                    if (object.contains(QLatin1String("stat_table"))) {
                        for (CatalogueOption& option :
                             stat_table_options(object, file_ini_section, stat_names))
                            section.options.push_back(std::move(option));
                    } else {
                        section.options.push_back(plain_option(object, file_ini_section));
                    }
                } catch (BadData& bad) {
                    // The name is read from the raw entry, since the option may not have been
                    // built. The result reads like "SomeKey in SomeTitle: min is not a number".
                    const QString name =
                        text_of(object, object.contains(QLatin1String("key")) ? "key" : "stat_table");
                    throw BadData{QStringLiteral("%1 in %2: %3").arg(name, section.title, bad.what)};
                }
            }
            catalogue.push_back(std::move(section));
        }
    } catch (const BadData& bad) {
        return {{}, bad.what};
    }
    // Missing or mistyped "sections" read as an empty array and end up here. A section without
    // options is accepted.
    if (catalogue.empty()) return {{}, QStringLiteral("no sections")};
    return {std::move(catalogue), {}};
}

// Read once: rows and readers refer to it for the program's life.
const OptionCatalogue& game_ini_catalogue() {
    // A function's static is initialised once, even with several threads asking, and the reference
    // stays valid until the program ends.
    static const OptionCatalogue catalogue = built_in_catalogue(":/catalogue/game_ini.json");
    return catalogue;
}

const OptionCatalogue& game_user_settings_catalogue() {
    static const OptionCatalogue catalogue = built_in_catalogue(":/catalogue/game_user_settings.json");
    return catalogue;
}
