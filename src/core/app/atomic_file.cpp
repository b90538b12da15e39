/*
 * Passes file replacement on to the platform layer, converting paths, bytes and errors between Qt
 * and standard types. A replacement runs either in one call or as prepare_file_replacement()
 * followed by commit_file_replacement(), with the open file carried between them in
 * PreparedFileReplacement.
 */
#include "core/app/atomic_file.h"

namespace {

// An empty error stays empty, so callers can wrap a platform result without testing it first.
std::optional<FileWriteFailure> failure_of(const std::optional<platform::FileError>& error) {
    if (!error) return std::nullopt;
    return FileWriteFailure{error->kind, QString::fromStdString(error->description)};
}

}  // namespace

std::optional<FileWriteFailure> replace_file_atomically(const QString& path, const QByteArray& bytes) {
    return failure_of(
        platform::replace_file(path.toStdString(), std::string_view(bytes.constData(), bytes.size())));
}

PreparedFileReplacement prepare_file_replacement(const QString& path, const QByteArray& bytes) {
    platform::PreparedReplacement prepared =
        platform::prepare_replacement(path.toStdString(), std::string_view(bytes.constData(), bytes.size()));
    // Moving the file out gives the caller sole charge of the pending replacement.
    return {std::move(prepared.file), failure_of(prepared.error)};
}

PreparedFileReplacement prepare_file_replacement(const QString& path, const FileBytesSource& bytes) {
    platform::PreparedReplacement prepared = platform::prepare_replacement(
        path.toStdString(), [&bytes](const std::function<void(std::string_view)>& write) {
            // Both lambdas capture by reference, so `bytes` must not keep the function it is given
            // after it returns. Each piece is passed on as a view, without a copy.
            bytes([&write](QByteArrayView piece) { write(std::string_view(piece.data(), piece.size())); });
        });
    return {std::move(prepared.file), failure_of(prepared.error)};
}

std::optional<FileWriteFailure> commit_file_replacement(PreparedFileReplacement& prepared) {
    // A failed preparation has no file to dereference, so its failure is returned again as the
    // outcome of the commit.
    if (prepared.failure) return prepared.failure;
    return failure_of(prepared.file->commit());
}

std::optional<QString> write_file_atomically(const QString& path, const QByteArray& bytes) {
    if (const auto failure = replace_file_atomically(path, bytes)) return failure->description;
    return std::nullopt;
}
