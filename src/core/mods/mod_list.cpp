/*
 * Converts a mod list between what the operator types, the two stored configuration texts and the
 * server's arguments. Typed input and stored text pass through the same id check, and duplicates
 * are found by comparing ids without their leading zeros. Reading reconciles the two texts, with
 * the plain id list deciding what is enabled; storing writes both together, so that the next read
 * finds them in agreement. Failures come back as display text rather than exceptions.
 */
#include "core/mods/mod_list.h"

#include <QUrl>
#include <algorithm>

#include "core/app/printable_text.h"
#include "core/config/config_texts.h"

namespace {

const QString ASK_FOR_AN_ID = QStringLiteral("请填写模组ID（数字）");
const QString OFF_TAG = QStringLiteral("off");
const QString PASSIVE_TAG = QStringLiteral("passive");

bool all_ascii_digits(QStringView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Typed text in a refusal: one line, and not a page of it.
QString shown(const QString& text) {
    constexpr qsizetype MOST = 40;
    const QString line = printable_text(text);
    return line.size() <= MOST ? line : line.left(MOST) + u'…';
}

// The last character is kept even when it is a zero, so "000" becomes "0" and not an empty id. The
// result is a view into the caller's text and must not outlive it.
QStringView without_leading_zeros(QStringView id) {
    qsizetype start = 0;
    while (start + 1 < id.size() && id[start] == u'0') ++start;
    return id.mid(start);
}

// The slug of a mod's CurseForge page address; empty when `text` is none.
QString page_slug(const QString& text) {
    QUrl url = QUrl::fromUserInput(text);
    if (!url.isValid()) return {};
    const QString host = url.host().toLower();
    // The dot in the suffix matters: without it a host such as "notcurseforge.com" would match.
    if (host != QStringLiteral("curseforge.com") && !host.endsWith(QStringLiteral(".curseforge.com")))
        return {};
    const QStringList parts = url.path().split(u'/', Qt::SkipEmptyParts);
    // For "/game/mods/some-mod/files" the parts are game, mods, some-mod and files; the slug is
    // the third, and what follows it is ignored.
    if (parts.size() < 3 || parts[1] != QStringLiteral("mods")) return {};
    const QString& slug = parts[2];
    const bool plain = std::all_of(slug.begin(), slug.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
    });
    return plain ? slug : QString();
}

QString list_problem(const QString& item) {
    return QStringLiteral("模组列表（mod_list）无法读取：") + shown(item);
}

// "mod_list" as written by mod_list_text; nothing when it does not read.
Parsed<ModList> parse_list_text(const QString& text) {
    Parsed<ModList> parsed;
    // Empty items are kept by the split and fail the id check, so a stray comma refuses the whole
    // text.
    for (const QString& item : text.split(u',')) {
        const QStringList parts = item.split(u':');
        ModEntry entry{parts[0]};
        if (mod_id_problem(entry.id)) return {{}, list_problem(item)};
        // Switches may come in either order but each only once: in "12345:off:off" the second
        // finds the entry already disabled and falls through to the refusal.
        for (qsizetype i = 1; i < parts.size(); ++i) {
            if (parts[i] == OFF_TAG && entry.enabled)
                entry.enabled = false;
            else if (parts[i] == PASSIVE_TAG && !entry.passive)
                entry.passive = true;
            else
                return {{}, list_problem(item)};
        }
        if (find_mod(parsed.value, entry.id)) return {{}, QStringLiteral("模组 %1 已在列表中").arg(entry.id)};
        parsed.value.push_back(std::move(entry));
    }
    return parsed;
}

}  // namespace

bool same_mod_id(const QString& a, const QString& b) {
    return without_leading_zeros(a) == without_leading_zeros(b);
}

QString canonical_mod_id(const QString& id) { return without_leading_zeros(id).toString(); }

std::optional<std::size_t> find_mod(const ModList& list, const QString& id) {
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&id](const ModEntry& entry) { return same_mod_id(entry.id, id); });
    if (found == list.end()) return std::nullopt;
    return static_cast<std::size_t>(found - list.begin());
}

std::optional<QString> mod_id_problem(const QString& id) {
    if (!all_ascii_digits(id)) return QStringLiteral("模组ID只能是数字：") + shown(id);
    // Leading zeros count towards the length: "00000000001" is refused although it names mod 1.
    if (id.size() > MOD_ID_DIGITS_MAX) return QStringLiteral("模组ID不能超过 10 位数字：") + shown(id);
    return std::nullopt;
}

ModInput read_mod_input(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) return {{}, {}, ASK_FOR_AN_ID};
    if (const QString slug = page_slug(text); !slug.isEmpty()) return {{}, slug, ASK_FOR_AN_ID};
    // Other addresses are caught here so that the operator is asked for an id instead of being
    // told that an address is not a number.
    if (text.contains(QStringLiteral("://")) ||
        text.contains(QStringLiteral("curseforge"), Qt::CaseInsensitive))
        return {{}, {}, ASK_FOR_AN_ID};
    if (const auto problem = mod_id_problem(text)) return {{}, {}, *problem};
    // A new entry carries the id as CurseForge writes it.
    return {canonical_mod_id(text), {}, {}};
}

std::optional<QString> add_mod(ModList& list, const QString& typed) {
    const ModInput input = read_mod_input(typed);
    // This also stops a mod page address, since a slug is returned together with a problem. The
    // list is untouched on every refusal.
    if (!input.problem.isEmpty()) return input.problem;
    if (find_mod(list, input.id)) return QStringLiteral("模组 %1 已在列表中").arg(input.id);
    list.push_back({input.id});
    return std::nullopt;
}

QStringList enabled_mod_ids(const ModList& list) {
    QStringList ids;
    for (const ModEntry& entry : list)
        if (entry.enabled) ids << entry.id;
    return ids;
}

QStringList mod_arguments(const ModList& list) {
    QStringList passive;
    for (const ModEntry& entry : list)
        if (entry.enabled && entry.passive) passive << entry.id;
    QStringList arguments;
    if (const QStringList ids = enabled_mod_ids(list); !ids.isEmpty())
        arguments << QStringLiteral("-mods=") + ids.join(u',');
    if (!passive.isEmpty()) arguments << QStringLiteral("-passivemods=") + passive.join(u',');
    return arguments;
}

QString mod_list_text(const ModList& list) {
    // True for an empty list as well, which therefore gives an empty text.
    if (std::all_of(list.begin(), list.end(), [](const ModEntry& e) { return e.enabled && !e.passive; }))
        return {};
    QStringList items;
    for (const ModEntry& entry : list) {
        QString item = entry.id;
        // A disabled entry keeps its passive switch in the text, as "67890:off:passive", so
        // enabling it later restores it.
        if (!entry.enabled) item += u':' + OFF_TAG;
        if (entry.passive) item += u':' + PASSIVE_TAG;
        items << item;
    }
    return items.join(u',');
}

Parsed<ModList> read_mod_list(const QString& mods_text, const QString& list_text) {
    const auto ids = parse_mod_ids(mods_text);
    if (!ids) return {{}, QStringLiteral("Mods只能是用英文逗号分隔的模组ID（数字）")};
    ModList enabled;
    for (const QString& id : *ids) {
        if (const auto problem = mod_id_problem(id)) return {{}, *problem};
        if (!find_mod(enabled, id)) enabled.push_back({id});
    }
    if (list_text.isEmpty()) return {enabled, {}};

    Parsed<ModList> stored = parse_list_text(list_text);
    if (!stored.ok()) return stored;
    // Ids and order both have to match, as text: "022333" against "22333" counts as a difference
    // and leads to the merge below.
    if (enabled_mod_ids(stored.value) == enabled_mod_ids(enabled)) return stored;

    // The lookup covers disabled entries too, so a mod stored as "5:off:passive" that now appears
    // among the enabled ids comes back enabled and passive.
    for (ModEntry& entry : enabled)
        if (const auto at = find_mod(stored.value, entry.id)) entry.passive = stored.value[*at].passive;
    for (std::size_t i = 0; i < stored.value.size(); ++i) {
        const ModEntry& entry = stored.value[i];
        // A stored mod that was enabled but is no longer among the ids was removed there, so it is
        // dropped rather than kept as disabled.
        if (entry.enabled || find_mod(enabled, entry.id)) continue;
        // The index is the entry's old position, capped at the current end. With "1,3,2:off"
        // stored and only 3 enabled, mod 2 had index 2, the list holds one entry, and it goes in
        // at 1, after mod 3.
        enabled.insert(enabled.begin() + static_cast<std::ptrdiff_t>(std::min(i, enabled.size())), entry);
    }
    return {enabled, {}};
}

void store_mod_list(ConfigTexts& texts, const ModList& list) {
    texts.set(ConfigKey::Mods, enabled_mod_ids(list).join(u','));
    texts.set(ConfigKey::ModList, mod_list_text(list));
}
