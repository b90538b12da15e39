// libFuzzer target: random bytes as the server's log (ShooterGame.log), read
// as the follower reads it, and each line through the readers of its lines:
// readiness, players joining and leaving. Nothing crashes; a log read in two
// parts (split at a place drawn from the bytes) gives the lines it gives
// whole; a player's line gives a name that reads back the same in the log's
// own shape and nothing when typed into the chat; the name is shown without
// line breaks and reaches Discord as written.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "support/fuzz_files.h"

#include "core/notify/notification.h"
#include "core/server/online_players.h"
#include "core/server/server_log.h"

namespace {

using fuzz::check;
using fuzz::write;

const QString& log_path() {
    static const QString path = fuzz::scratch_file(QStringLiteral("ShooterGame.log"));
    return path;
}

bool is_hex(const QString& text) {
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
    return true;
}

// Discord's text, with its escapes taken away, is the text it was made from.
void check_discord_text(const QString& text) {
    const QString escaped = discord_literal(text);
    QString shown;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == u'\\') {
            check(i + 1 < escaped.size());
            ++i;
        } else {
            check(!QStringView(u"*_~`|<>[]()#-+@").contains(escaped[i]));
        }
        shown += escaped[i];
    }
    check(shown == text);
}

void check_player_line(const QString& line) {
    // Whatever a player types, after the chat's own prefix, is nobody's join.
    check(!parse_player_log_line(
        QStringLiteral("[2026.12.18-02.15.00:456][  1]2026.12.18_02.15.00: Mallory (Mal): ") + line));
    const auto event = parse_player_log_line(line);
    if (!event) return;
    // Nothing of the prefixes or of the spaces after them is left on the name.
    check(!event->name.isEmpty() && !QStringView(u" \t\n\v\f\r").contains(event->name.front()));
    check(!event->name.contains(QStringLiteral(": ")) && !event->name.endsWith(u':'));
    check(is_hex(event->id));
    const QString again =
        QStringLiteral("[2026.12.18-02.10.00:123][  0]2026.12.18_02.10.00: ") + event->name +
        (event->id.isEmpty() ? QString() : QStringLiteral(" [UniqueNetId:%1 Platform:None]").arg(event->id)) +
        (event->kind == PlayerLogEvent::Kind::Joined ? QStringLiteral(" joined this ARK!")
                                                     : QStringLiteral(" left this ARK!"));
    const auto reread = parse_player_log_line(again);
    check(reread && reread->kind == event->kind && reread->name == event->name && reread->id == event->id);

    const QString shown = shown_player_name(event->name);
    check(shown.size() <= SHOWN_NAME_LIMIT + 1);
    for (const QChar c : shown)
        check(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format &&
              c.category() != QChar::Separator_Line && c.category() != QChar::Separator_Paragraph);
    check_discord_text(shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString& path = log_path();

    write(path, bytes, QIODevice::WriteOnly | QIODevice::Truncate);
    const ServerLogRead whole = read_server_log(path, {});
    check(whole.new_file && !whole.more);
    check(whole.place.read_to >= 0 && whole.place.read_to <= bytes.size());
    const ServerLogRead after = read_server_log(path, whole.place);
    check(!after.new_file && after.lines.isEmpty() && after.place.read_to == whole.place.read_to);

    // The same log as it grew; once its first bytes tell its encoding, they
    // tell it the same way at every read.
    const qsizetype split = bytes.isEmpty() ? 0 : static_cast<qsizetype>(data[0]) * bytes.size() / 256;
    if (split >= 64) {
        write(path, bytes.first(split), QIODevice::WriteOnly | QIODevice::Truncate);
        const ServerLogRead begun = read_server_log(path, {});
        write(path, bytes.sliced(split), QIODevice::WriteOnly | QIODevice::Append);
        const ServerLogRead grown = read_server_log(path, begun.place);
        check(!grown.new_file);
        check(begun.lines + grown.lines == whole.lines);
        check(grown.place.read_to == whole.place.read_to);
    }

    for (const QString& line : whole.lines) {
        check(!line.contains(u'\n'));
        is_ready_line(line);
        check_player_line(line);
    }
    // The bytes as one line of UTF-8, whatever the log's encoding made of them.
    check_player_line(QString::fromUtf8(bytes));
    return 0;
}
