// libFuzzer target: random bytes as a list of player IDs (the admins', the
// whitelist). Nothing crashes; a file that reads gives the text the editor
// shows, whose lines are all good or name the first bad one; every ID handed
// out is one; a file whose lines all end the same way is written back, read
// and unchanged, byte for byte; the commands made of a change hold nothing
// but a player ID after their name.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "support/fuzz_files.h"

#include "core/server/player_id_list.h"

namespace {

using fuzz::check;

const QString& list_path() {
    static const QString path = fuzz::scratch_file(QStringLiteral("AllowedCheaterAccountIDs.txt"));
    return path;
}

// Lines that all end in LF, or all in CR LF, with no lone CR.
bool breaks_alike(const QByteArray& bytes) {
    int crlf = 0;
    int lf = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') return false;
            ++crlf;
            ++i;
        } else if (bytes[i] == '\n') {
            ++lf;
        }
    }
    return crlf == 0 || lf == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    fuzz::write(list_path(), bytes, QIODevice::WriteOnly | QIODevice::Truncate);
    const PlayerIdListRead read = read_player_id_list(list_path());
    check(read.error.has_value() == !bytes.isValidUtf8());
    if (read.error) return 0;
    check(!read.text.contains(u'\r'));

    const PlayerIdLines lines = player_id_lines(read.text);
    const qsizetype line_count = read.text.count(u'\n') + 1;
    check(lines.bad_line >= 0 && lines.bad_line <= line_count);
    for (const QString& id : lines.ids) check(is_player_id(id));
    const auto problem = player_id_text_problem(read.text);
    check(problem.has_value() == (lines.bad_line != 0));
    if (problem) check(*problem == QStringLiteral("无效的玩家ID：第 %1 行").arg(lines.bad_line));
    // The file's own breaks read as the editor's.
    const PlayerIdLines raw = player_id_lines(QString::fromUtf8(bytes));
    if (!bytes.startsWith("\xEF\xBB\xBF")) check(raw.ids == lines.ids && raw.bad_line == lines.bad_line);

    if (breaks_alike(bytes)) check(player_id_list_bytes(read.text, bytes) == bytes);

    PlayerIdListSave change;
    change.added = lines.ids;
    change.removed = read.text.split(u'\n');
    for (const QString& command : whitelist_change_commands(change)) {
        const qsizetype space = command.lastIndexOf(u' ');
        check(is_player_id(QStringView(command).sliced(space + 1)));
        check(command.startsWith(QStringLiteral("cheat AllowPlayerToJoinNoCheck ")) ||
              command.startsWith(QStringLiteral("cheat DisallowPlayerToJoinNoCheck ")));
    }
    return 0;
}
