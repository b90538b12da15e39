/*
 * Converts between a map's ID and its display name by searching one table from the top. In both
 * directions a text that the table lacks comes back unchanged, so the ID of an unlisted map
 * survives the way there and back.
 */
#include "core/config/map_options.h"

const QList<MapOption> MAP_OPTIONS = {
    {QStringLiteral("孤岛 (TheIsland_WP)"), QStringLiteral("TheIsland_WP")},
    {QStringLiteral("焦土 (ScorchedEarth_WP)"), QStringLiteral("ScorchedEarth_WP")},
    {QStringLiteral("畸变 (Aberration_WP)"), QStringLiteral("Aberration_WP")},
    {QStringLiteral("灭绝 (Extinction_WP)"), QStringLiteral("Extinction_WP")},
    {QStringLiteral("仙境 (Ragnarok_WP)"), QStringLiteral("Ragnarok_WP")},
    {QStringLiteral("莱坦尼娅 (LostColony_WP)"), QStringLiteral("LostColony_WP")},
    {QStringLiteral("瓦尔盖罗 (Valguero_WP)"), QStringLiteral("Valguero_WP")},
    {QStringLiteral("中心岛 (TheCenter_WP)"), QStringLiteral("TheCenter_WP")},
    {QStringLiteral("Astraeos (Astraeos_WP)"), QStringLiteral("Astraeos_WP")},
};

QString map_text_for_id(const QString& map_id) {
    for (const MapOption& option : MAP_OPTIONS)
        if (option.map_id == map_id) return option.display_name;
    return map_id;
}

// Only a whole display name is converted: "孤岛 (TheIsland_WP)" gives "TheIsland_WP", while a typed
// "TheIsland_WP" matches no display name and is returned as the ID it already is.
QString map_id_for_text(const QString& text) {
    for (const MapOption& option : MAP_OPTIONS)
        if (option.display_name == text) return option.map_id;
    return text;
}
