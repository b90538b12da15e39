#include <QHash>
#include <QSet>
#include <list>
#include <vector>

#include "core/server/player_id_list.h"

namespace {

// A line as a merge matches it: an ID line by its ID in lower case, any
// other line by its text; the n-th line of a key with the n-th.
struct KeyedLine {
    QString key;
    QString text;
    QString id;  // as written; empty on a line without one
};

std::vector<KeyedLine> keyed_lines(const QString& text) {
    std::vector<KeyedLine> keyed;
    QHash<QString, int> seen;
    for (const QString& line : player_id_file_lines(text)) {
        const auto id = player_id_of_line(line);
        const bool has_id = id && !id->isEmpty();
        const QString base =
            has_id ? QStringLiteral("i:") + id->toString().toLower() : QStringLiteral("t:") + line;
        // The count follows the last "#": a text's own "#" cannot make two keys meet.
        keyed.push_back(
            {base + u'#' + QString::number(seen[base]++), line, has_id ? id->toString() : QString()});
    }
    return keyed;
}

QHash<QString, const KeyedLine*> by_key(const std::vector<KeyedLine>& lines) {
    QHash<QString, const KeyedLine*> index;
    for (const KeyedLine& line : lines) index.insert(line.key, &line);
    return index;
}

}  // namespace

// The number of the first line of `current` that is not good and that
// `merged` keeps; 0 when there is none.
int first_bad_line_kept(const QString& current, const QString& merged) {
    const auto kept = by_key(keyed_lines(merged));
    const std::vector<KeyedLine> lines = keyed_lines(current);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!player_id_of_line(lines[i].text) && kept.contains(lines[i].key)) return static_cast<int>(i + 1);
    return 0;
}

PlayerIdListMerge merge_player_id_lists(const QString& loaded, const QString& edited, const QString& current,
                                        std::optional<PlayerIdListSide> settle) {
    // Nobody else touched the file: the operator's text as typed, order and all.
    if (current == loaded) return {edited, {}};
    const std::vector<KeyedLine> base = keyed_lines(loaded);
    const std::vector<KeyedLine> mine = keyed_lines(edited);
    const auto in_base = by_key(base);
    const auto in_mine = by_key(mine);

    const std::vector<KeyedLine> theirs = keyed_lines(current);
    std::list<KeyedLine> result(theirs.begin(), theirs.end());
    QHash<QString, std::list<KeyedLine>::iterator> in_result;
    for (auto it = result.begin(); it != result.end(); ++it) in_result.insert(it->key, it);

    PlayerIdListMerge merge;
    // Counts the line's ID among the conflicts; true when the operator's side wins.
    const auto conflict = [&merge, settle](const QString& id) {
        if (!merge.conflicts.contains(id, Qt::CaseInsensitive)) merge.conflicts << id;
        return settle == PlayerIdListSide::Edited;
    };
    const auto erase = [&](const QString& key) {
        result.erase(in_result.value(key));
        in_result.remove(key);
    };

    // The lines the operator took out or changed. One the file took out
    // meanwhile that the operator changed, and wins, comes back below.
    QSet<QString> brought_back;
    for (const KeyedLine& was : base) {
        const KeyedLine* kept = in_mine.value(was.key);
        if (kept && kept->text == was.text) continue;
        if (!in_result.contains(was.key)) {
            if (kept && conflict(was.id)) brought_back.insert(was.key);
            continue;
        }
        KeyedLine& now = *in_result.value(was.key);
        if (now.text == was.text || (kept && now.text == kept->text) || conflict(was.id)) {
            if (kept)
                now.text = kept->text;
            else
                erase(was.key);
        }
    }

    // The lines the operator added, each after the line it follows in
    // `edited`, and after the lines the file gained there meanwhile.
    QSet<QString> added;
    auto next = result.begin();
    for (const KeyedLine& line : mine) {
        if (const auto found = in_result.constFind(line.key); found != in_result.cend()) {
            KeyedLine& now = *found.value();
            // Added on both sides, each differently.
            if (!in_base.contains(line.key) && now.text != line.text && conflict(line.id))
                now.text = line.text;
            next = std::next(found.value());
            continue;
        }
        if (in_base.contains(line.key) && !brought_back.contains(line.key)) continue;  // the file took it out
        while (next != result.end() && !in_base.contains(next->key) && !added.contains(next->key)) ++next;
        const auto inserted = result.insert(next, line);
        in_result.insert(line.key, inserted);
        added.insert(line.key);
        next = std::next(inserted);
    }

    QStringList texts;
    for (const KeyedLine& line : result) texts << line.text;
    merge.text = texts.join(u'\n');
    return merge;
}
