#pragma once

#include <zip.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

// The bytes of a zip made with libzip, deflated, names as given (any name
// at all: a test's hostile ones too). A name ending in '/' is a folder. An
// executable entry carries a POSIX mode with the execute bits, as zip on
// Linux writes it.
struct ZipEntry {
    QByteArray name;
    QByteArray bytes;
    bool executable = false;
};

inline QByteArray zip_of(const std::vector<ZipEntry>& entries) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("made.zip"));
    int error = 0;
    zip_t* archive = zip_open(QDir::toNativeSeparators(path).toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) qFatal("cannot make a zip: %d", error);
    for (const ZipEntry& entry : entries) {
        zip_int64_t index = -1;
        if (entry.name.endsWith('/')) {
            index = zip_dir_add(archive, entry.name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = zip_source_buffer(archive, entry.bytes.constData(), entry.bytes.size(), 0);
            index = zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_UTF_8);
        }
        if (index < 0) qFatal("cannot add %s to a zip", entry.name.constData());
        if (entry.executable)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(0100755) << 16);
    }
    if (zip_close(archive) != 0) qFatal("cannot write a zip");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read a zip");
    return file.readAll();
}
