#include "core/app/atomic_file.h"

std::optional<FileWriteFailure> replace_file_atomically(const QString& path, const QByteArray& bytes) {
    const auto error =
        platform::replace_file(path.toStdString(), std::string_view(bytes.constData(), bytes.size()));
    if (!error) return std::nullopt;
    return FileWriteFailure{error->kind, QString::fromStdString(error->description)};
}

std::optional<QString> write_file_atomically(const QString& path, const QByteArray& bytes) {
    if (const auto failure = replace_file_atomically(path, bytes)) return failure->description;
    return std::nullopt;
}
