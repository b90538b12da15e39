#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// What the fuzz targets that read real files share: a check that stops the
// run where libFuzzer sees it, and files in a folder kept for the whole run.
namespace fuzz {

inline void check(bool holds) {
    if (!holds) __builtin_trap();
}

// `name` in a temporary folder of this run.
inline QString scratch_file(const QString& name) {
    static QTemporaryDir dir;
    return dir.filePath(name);
}

inline void write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode) {
    QFile file(path);
    check(file.open(mode));
    check(file.write(bytes) == bytes.size());
}

}  // namespace fuzz
