/*
 * Wraps the platform's shared file in Qt types. Reads carry their own offset and keep no position
 * between calls, and a failed read looks the same as an empty one.
 */
#include "core/app/shared_file_reader.h"

#include <algorithm>

std::optional<SharedFileReader::OpenFailure> SharedFileReader::open(const QString& path) {
    const auto failure = file_.open(path.toStdString());
    if (!failure) return std::nullopt;
    return OpenFailure{failure->missing, QString::fromStdString(failure->description)};
}

qint64 SharedFileReader::size() const {
    const auto size = file_.size();
    return size ? static_cast<qint64>(*size) : -1;
}

QByteArray SharedFileReader::read_at(qint64 offset, qint64 max_bytes) const {
    if (offset < 0 || max_bytes <= 0) return {};
    // Room for no more than the file holds, so a generous limit costs no memory.
    const qint64 size = this->size();
    // With 100 bytes in the file, offset 90 and a limit of 64 give 10; offset 100 gives 0 and so
    // an empty result. An unknown size falls back to the full limit.
    const qint64 wanted = size < 0 ? max_bytes : std::min(max_bytes, size - offset);
    if (wanted <= 0) return {};
    QByteArray bytes(wanted, Qt::Uninitialized);
    const auto read = file_.read_at(static_cast<std::uint64_t>(offset), bytes.data(),
                                    static_cast<std::size_t>(bytes.size()));
    // The file can shrink after its size was asked, so only the bytes really read are kept and no
    // uninitialized ones get out.
    bytes.truncate(read ? static_cast<qsizetype>(*read) : 0);
    return bytes;
}
