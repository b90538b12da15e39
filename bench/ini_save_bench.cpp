// save_all_game_ini on a 20 000-line working copy in which every catalogue key
// stands twice, against a plain copy of the same file (read all, write all),
// and against the same copy written the way the tool writes every file: to a
// new file, flushed to disk, then renamed over the old one. A save does that
// twice (the working copy and the server copy), so the flushes alone set a
// floor that the plain copy does not pay.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/app/app_context.h"
#include "core/app/atomic_file.h"
#include "core/ini/ini_file.h"
#include "core/ini/option_catalogue.h"

namespace {

constexpr int LINES = 20000;
constexpr int ROUNDS = 9;

QByteArray working_copy() {
    QByteArray text = "[/script/shootergame.shootergamemode]\r\n";
    int lines = 1;
    for (int copy = 0; copy < 2; ++copy)
        for (const auto& section : game_ini_catalogue())
            for (const auto& option : section.options) {
                text += "  " + option.key.toUtf8() + "=1.0\r\n";
                ++lines;
            }
    for (; lines < LINES; ++lines) text += "; filler line " + QByteArray::number(lines) + " of the working copy\r\n";
    return text;
}

qint64 fastest(const std::function<void()>& prepare, const std::function<void()>& run) {
    qint64 best = -1;
    for (int round = 0; round < ROUNDS; ++round) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        run();
        const qint64 ns = timer.nsecsElapsed();
        best = best < 0 ? ns : std::min(best, ns);
    }
    return best;
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    AppContext context;
    context.paths = make_path_table(temp.path());
    QDir().mkpath(context.paths.utils_dir);
    const QByteArray original = working_copy();

    IniValueMap values;
    for (const auto& section : game_ini_catalogue())
        for (const auto& option : section.options) values.insert(option.key, 2.5);

    int replaced = 0;
    const auto reset = [&] { write(context.paths.game_ini_path, original); };
    const qint64 save_ns = fastest(reset, [&] { replaced = save_all_game_ini(values, context); });

    const QString copy_path = QDir(temp.path()).filePath(QStringLiteral("copy.ini"));
    const qint64 copy_ns = fastest(reset, [&] {
        QFile in(context.paths.game_ini_path);
        if (!in.open(QIODevice::ReadOnly)) qFatal("cannot read");
        write(copy_path, in.readAll());
    });
    const qint64 atomic_copy_ns = fastest(reset, [&] {
        QFile in(context.paths.game_ini_path);
        if (!in.open(QIODevice::ReadOnly)) qFatal("cannot read");
        if (write_file_atomically(copy_path, in.readAll())) qFatal("cannot write %s", qPrintable(copy_path));
    });
    std::printf("replaced %d\nsave_ns %lld\ncopy_ns %lld\natomic_copy_ns %lld\n", replaced,
                static_cast<long long>(save_ns), static_cast<long long>(copy_ns),
                static_cast<long long>(atomic_copy_ns));
    return 0;
}
