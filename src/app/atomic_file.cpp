/*
 * Saves a complete file either through QSaveFile, which yields only the error text, or through the
 * platform layer, which also yields the failure's kind. An empty optional means success in both.
 */
#include "app/atomic_file.h"

#include <QSaveFile>

std::optional<QString> write_file_atomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    // A short count is a failure even without an error. The text is read before cancelWriting(),
    // so it describes the write itself.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

std::optional<FileWriteFailure> replace_file_atomically(const QString& path, const QByteArray& bytes) {
    const auto error =
        platform::replace_file(path.toStdString(), std::string_view(bytes.constData(), bytes.size()));
    if (!error) return std::nullopt;
    return FileWriteFailure{error->kind, QString::fromStdString(error->description)};
}
