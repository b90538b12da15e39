#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/config/config_values.h"

class ConfigTexts;

// One mod of a server's list: a CurseForge project of the game, loaded in
// the list's order. A disabled mod is kept on the list but not loaded; a
// passive one is loaded with its data only (the server wants it in -mods as
// well as in -passivemods). A disabled mod is neither, whatever its passive
// switch says, so that ticking it again brings back what it was.
struct ModEntry {
    QString id;  // 1 to MOD_ID_DIGITS_MAX ASCII digits
    bool enabled = true;
    bool passive = false;
    friend bool operator==(const ModEntry&, const ModEntry&) = default;
};
using ModList = std::vector<ModEntry>;

// CurseForge's project ids are 32-bit numbers: ten digits at most.
inline constexpr qsizetype MOD_ID_DIGITS_MAX = 10;

// The same mod, however many leading zeros either id carries.
bool same_mod_id(const QString& a, const QString& b);
// An id as CurseForge writes it: without leading zeros.
QString canonical_mod_id(const QString& id);
// The entry of `id` in `list`; nothing when it is not on it.
std::optional<std::size_t> find_mod(const ModList& list, const QString& id);

// Why `id` cannot stand on a list: "模组ID只能是数字：{id}" or
// "模组ID不能超过 10 位数字：{id}"; nothing when it can.
std::optional<QString> mod_id_problem(const QString& id);

// What the operator typed into "添加模组". A CurseForge page address names
// its mod by a slug, which only the API turns into an id: the slug is kept
// for a lookup with a key, and without one the problem is what to show.
struct ModInput {
    QString id;         // set when the text is an id
    QString page_slug;  // set when it is a mod's CurseForge page
    QString problem;    // why it is no id; empty when it is one
};
ModInput read_mod_input(const QString& typed);

// Adds the typed id (see read_mod_input) at the end, enabled; the reason
// when it is not added: "模组 {id} 已在列表中" for a mod on the list, and
// "请填写模组ID（数字）" for a page address (its lookup is the caller's).
std::optional<QString> add_mod(ModList& list, const QString& typed);

// -mods= with the enabled mods in order and -passivemods= with the passive
// ones among them; nothing for an empty part.
QStringList mod_arguments(const ModList& list);

// The enabled mods' ids in order: config.json's "mods" text, which a tool
// that knows no list reads and starts the server with.
QStringList enabled_mod_ids(const ModList& list);

// config.json keeps the list in two string members, so that every member
// stays a string and a previous version of the tool still finds a valid
// "mods" text: "mods", the enabled ids separated by commas, and "mod_list",
// the whole list only when "mods" cannot tell it (a mod disabled or
// passive), each id with its switches: "935708,12345:off,67890:passive".
// A file without "mod_list" is thus written as it was.
QString mod_list_text(const ModList& list);

// The list from the two members' texts ("mods" already trimmed). "mods"
// wins: it is what a tool that knows no list edited. Where the enabled ids
// of "mod_list" differ from it, its mods are the enabled ones in its order,
// passive as the list had them, and the list's disabled mods stay at their
// places. A repeated id in "mods" is loaded once. The reason, when a text
// does not read, names it.
Parsed<ModList> read_mod_list(const QString& mods_text, const QString& mod_list_text);

// Stores `list` into both members.
void store_mod_list(ConfigTexts& texts, const ModList& list);
