// libFuzzer target: random bytes as steamcmd's console log, followed as it
// grows and read line by line as an update run reads it. Nothing crashes; the
// tail gives the file's lines however the file grew (split at a place drawn
// from the bytes), and a tail that began at the end gives the lines after it;
// a progress line gives a share between 0 and 100; an ending fits its exit
// code and has its sentence exactly when the operator is told one.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "support/fuzz_files.h"

#include "core/update/console_log_tail.h"
#include "core/update/steamcmd_output.h"

namespace {

using fuzz::check;
using fuzz::write;

// The lines the tail gives for `bytes` read to their end: each LF ends one,
// its first MAX_LINE bytes are kept without a CR at their end, and a last
// line without a break counts once its writer has ended.
QStringList lines_of(const QByteArray& bytes) {
    QStringList lines;
    const QList<QByteArray> pieces = bytes.split('\n');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QByteArray line = pieces[i].left(ConsoleLogTail::MAX_LINE);
        if (i + 1 == pieces.size() && line.isEmpty()) break;
        if (line.endsWith('\r')) line.chop(1);
        lines << QString::fromUtf8(line);
    }
    return lines;
}

const QString& log_path() {
    static const QString path = fuzz::scratch_file(QStringLiteral("console_log.txt"));
    return path;
}

bool is_told(SteamcmdEnding ending) {
    return ending == SteamcmdEnding::DiskFull || ending == SteamcmdEnding::Unfinished ||
           ending == SteamcmdEnding::NoSubscription || ending == SteamcmdEnding::LoginFailed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = bytes.isEmpty() ? 0 : static_cast<qsizetype>(data[0]) * bytes.size() / 256;
    const QByteArray first = bytes.first(split);
    const QByteArray rest = bytes.sliced(split);
    const QString& path = log_path();

    write(path, first, QIODevice::WriteOnly | QIODevice::Truncate);
    ConsoleLogTail tail(path);
    ConsoleLogTail from_end(path);
    from_end.skip_to_end();
    QStringList lines = tail.read();
    write(path, rest, QIODevice::WriteOnly | QIODevice::Append);
    lines += tail.read_rest();
    check(lines == lines_of(bytes));
    check(from_end.read_rest() == lines_of(rest));

    SteamcmdLines seen;
    for (const QString& line : lines) {
        check(line.size() <= ConsoleLogTail::MAX_LINE && !line.contains(u'\n'));
        if (const auto progress = parse_progress_line(line)) {
            check(progress->percent >= 0 && progress->percent <= 100);
            check(progress_text(progress->phase, progress->percent)
                      .endsWith(QStringLiteral(" %1%").arg(progress->percent)));
        }
        seen.read(line);
    }
    if (seen.no_subscription) check(seen.app_work);
    for (const int exit_code : {0, 1, 5, 7, 8, -1073741515}) {
        const SteamcmdEnding ending = steamcmd_ending(exit_code, seen);
        if (exit_code == 7) check(ending == SteamcmdEnding::SelfUpdated);
        if (exit_code == 0) check(ending == SteamcmdEnding::Done || ending == SteamcmdEnding::SelfUpdated);
        check(ending_sentence(ending).has_value() == is_told(ending));
        if (worth_retrying(ending)) check(ending != SteamcmdEnding::Done);
    }
    return 0;
}
