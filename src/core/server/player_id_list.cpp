/*
 * Reads, checks and saves a text file of player IDs, with one ID, note or blank per line. Text is
 * held with plain line feeds and without the byte order mark; player_id_list_bytes() restores the
 * file's own line breaks and mark from its old bytes. Both saves check the text, read the file
 * again and end in write_list(), which also reports the IDs added and removed.
 * whitelist_change_commands() turns that report into console commands.
 */
#include "core/server/player_id_list.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <vector>

#include "core/app/atomic_file.h"
#include "platform/file_write.h"

namespace {

constexpr qsizetype PLAYER_ID_LENGTH = 32;
const QByteArray UTF8_BOM = "\xEF\xBB\xBF";

}  // namespace

// Breaks at CRLF, LF or a lone CR. The piece after the last break is kept even when empty, so
// "a\r\n" gives "a" and "", and joining the lines brings the final break back. Empty text gives
// one empty line.
QStringList player_id_file_lines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\n' && text[i] != u'\r') continue;
        lines << text.sliced(start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    lines << text.sliced(start);
    return lines;
}

namespace {

bool is_blank(QChar c) { return c == u' ' || c == u'\t'; }

// Only spaces and tabs: the server reads what stands between them, and any
// other character there (a full-width space, a control character) would be
// part of the ID it looks for.
QStringView trimmed(QStringView text) {
    while (!text.isEmpty() && is_blank(text.front())) text = text.sliced(1);
    while (!text.isEmpty() && is_blank(text.back())) text.chop(1);
    return text;
}

}  // namespace

// There are three outcomes: an ID, an empty view for a line that is blank or holds just a note,
// and nothing for a bad line. Callers must tell the last two apart. The view points into the given
// line and must not outlive its text.
std::optional<QStringView> player_id_of_line(QStringView line) {
    const qsizetype note = line.indexOf(u'#');
    const QStringView id = trimmed(note < 0 ? line : line.first(note));
    if (id.isEmpty() || is_player_id(id)) return id;
    return std::nullopt;
}

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

struct ReadBytes {
    bool exists = false;
    QByteArray bytes;
    std::optional<QString> error;
};

ReadBytes read_bytes(const QString& path) {
    // A missing file is no error: it reads as an empty list, and a save can then create it.
    if (!QFileInfo::exists(path)) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {true, {}, file.errorString()};
    QByteArray bytes = file.readAll();
    // readAll() can return part of the file when reading fails. Taking that as the whole would
    // make the next save cut the list short.
    if (file.error() != QFileDevice::NoError) return {true, {}, file.errorString()};
    // Nothing is kept that a save could not write back as it was.
    if (!bytes.isValidUtf8()) return {true, {}, text("文件不是有效的 UTF-8 文本")};
    return {true, std::move(bytes), std::nullopt};
}

QString text_of(const QByteArray& bytes) {
    const QByteArray body = bytes.startsWith(UTF8_BOM) ? bytes.sliced(UTF8_BOM.size()) : bytes;
    // One mark is the file's, taken off above and written back by the save; a
    // second one is part of the first line (the server would not read an ID
    // there either), kept so that nothing is lost.
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return player_id_file_lines(decode.decode(body)).join(u'\n');
}

// The IDs of the text's good lines, each once (by its lower-case form) as first written.
struct DistinctIds {
    QStringList ids;
    QSet<QString> keys;
};

// Bad lines are skipped here, since the old file may hold some. IDs that differ just in letter
// case count as one, so changing an ID's case is reported neither as added nor as removed.
DistinctIds distinct_ids(const QString& text) {
    DistinctIds distinct;
    for (const QString& line : player_id_file_lines(text)) {
        const auto id = player_id_of_line(line);
        if (!id || id->isEmpty()) continue;
        const QString key = id->toString().toLower();
        if (distinct.keys.contains(key)) continue;
        distinct.keys.insert(key);
        distinct.ids << id->toString();
    }
    return distinct;
}

// The text must have been checked by the caller. old_bytes serves twice: for the file's format and
// as the list that the changes are measured against.
PlayerIdListSave write_list(const QString& path, const QByteArray& old_bytes, const QString& text) {
    PlayerIdListSave result;
    if (const auto failure = platform::create_folders(QFileInfo(path).path().toStdString())) {
        result.error = QString::fromStdString(failure->description);
        return result;
    }
    if (const auto failure = replace_file_atomically(path, player_id_list_bytes(text, old_bytes))) {
        result.error = failure->description;
        return result;
    }
    // Worked out after the write has succeeded, so a failed save reports no changes and leads to
    // no commands.
    const DistinctIds now = distinct_ids(text);
    const DistinctIds before = distinct_ids(text_of(old_bytes));
    for (const QString& id : now.ids)
        if (!before.keys.contains(id.toLower())) result.added << id;
    for (const QString& id : before.ids)
        if (!now.keys.contains(id.toLower())) result.removed << id;
    return result;
}

}  // namespace

bool is_player_id(QStringView text) {
    return text.size() == PLAYER_ID_LENGTH && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
           });
}

// Stops at the first bad line, with the IDs found before it. bad_line counts from 1, so 0 means
// that all lines are good. Unlike distinct_ids(), this keeps duplicates.
PlayerIdLines player_id_lines(const QString& text) {
    PlayerIdLines result;
    const QStringList lines = player_id_file_lines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto id = player_id_of_line(lines[i]);
        if (!id) {
            result.bad_line = static_cast<int>(i + 1);
            return result;
        }
        if (!id->isEmpty()) result.ids << id->toString();
    }
    return result;
}

std::optional<QString> player_id_text_problem(const QString& text) {
    const int bad_line = player_id_lines(text).bad_line;
    if (bad_line == 0) return std::nullopt;
    return QStringLiteral("无效的玩家ID：第 %1 行").arg(bad_line);
}

PlayerIdListRead read_player_id_list(const QString& path) {
    ReadBytes read = read_bytes(path);
    if (read.error) return {{}, std::move(read.error)};
    return {text_of(read.bytes), std::nullopt};
}

QByteArray player_id_list_bytes(const QString& text, const QByteArray& old_bytes) {
    QByteArray line_break = "\r\n";
    const qsizetype lf = old_bytes.indexOf('\n');
    // The first line feed decides for the whole file: in "a\r\nb\nc" it stands at 2 after a CR, so
    // all breaks are written as CRLF. A file without a line feed, or a new one, gets CRLF too. The
    // test for lf > 0 keeps the index from going below 0 when the file begins with a line feed.
    if (lf >= 0) line_break = lf > 0 && old_bytes[lf - 1] == '\r' ? "\r\n" : "\n";
    QByteArray bytes = old_bytes.startsWith(UTF8_BOM) ? UTF8_BOM : QByteArray();
    return bytes + player_id_file_lines(text).join(QString::fromLatin1(line_break)).toUtf8();
}

// Replaces the whole list with the text, without looking at what changed in the file meanwhile;
// the overload below merges such changes.
PlayerIdListSave save_player_id_list(const QString& path, const QString& text) {
    PlayerIdListSave result;
    if (auto problem = player_id_text_problem(text)) {
        result.error = std::move(problem);
        return result;
    }
    const ReadBytes old_file = read_bytes(path);
    // An unreadable file ends the save, as its contents would otherwise be overwritten unseen and
    // its format lost.
    if (old_file.error) {
        result.error = old_file.error;
        return result;
    }
    return write_list(path, old_file.bytes, text);
}

PlayerIdListSave save_player_id_list(const QString& path, const PlayerIdListEdit& edit) {
    PlayerIdListSave result;
    if (auto problem = player_id_text_problem(edit.edited)) {
        result.error = std::move(problem);
        return result;
    }
    const ReadBytes old_file = read_bytes(path);
    if (old_file.error) {
        result.error = old_file.error;
        return result;
    }
    const QString current = text_of(old_file.bytes);
    // Three texts go into the merge: what the operator was shown, what they made of it, and what
    // the file holds now.
    PlayerIdListMerge merge = merge_player_id_lists(edit.loaded, edit.edited, current, edit.settle);
    // Without settle, conflicts go back to the caller and the file stays untouched; with it, the
    // merged text goes on to be written.
    if (!merge.conflicts.isEmpty() && !edit.settle) {
        result.conflicts = std::move(merge.conflicts);
        return result;
    }
    // The operator never saw what the file gained meanwhile.
    if (const int bad_line = first_bad_line_kept(current, merge.text)) {
        result.error =
            QStringLiteral("文件在打开后被改动过，现在的文件第 %1 行不是有效的玩家ID").arg(bad_line);
        return result;
    }
    // The file's present bytes are passed, not the text loaded earlier, so an ID that someone else
    // added meanwhile is not reported as added by this save.
    return write_list(path, old_file.bytes, merge.text);
}

QStringList whitelist_change_commands(const PlayerIdListSave& change) {
    QStringList commands;
    const auto add = [&commands](const QStringList& ids, const QString& command) {
        // Just 32 hexadecimal digits can get into a command, so no space or line break from the
        // list can alter it.
        for (const QString& id : ids)
            if (is_player_id(id)) commands << command + u' ' + id;
    };
    add(change.added, QStringLiteral("cheat AllowPlayerToJoinNoCheck"));
    add(change.removed, QStringLiteral("cheat DisallowPlayerToJoinNoCheck"));
    return commands;
}
