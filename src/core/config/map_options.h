#pragma once

#include <QList>
#include <QString>

// A map the server can run: what the chooser shows, and the id that the
// configuration and the launch command hold.
struct MapOption {
    QString display_name;
    QString map_id;
};

// In the chooser's order.
extern const QList<MapOption> MAP_OPTIONS;

// The display name of a known map id; any other text is shown as it is.
QString map_text_for_id(const QString& map_id);

// The map id for a text that is exactly a display name; any other text (a
// typed map id, a name with one space too many) is taken as it is.
QString map_id_for_text(const QString& text);
