/*
 * Carries the system-independent half of file replacement: who owns the temporary file, and the
 * one-call form. A PreparedFile holds its temporary file through temp_path_, and a move hands that
 * path on, so two objects never clean up the same file. replace_file prepares and commits back to
 * back.
 */
#include "platform/file_write.h"

#include <functional>
#include <utility>

namespace platform {

PreparedFile::PreparedFile(std::string target, std::string temp_path, bool target_existed)
    : target_(std::move(target)), temp_path_(std::move(temp_path)), target_existed_(target_existed) {}

// A plain move may leave text in the source string; exchange surely empties it, so the source's
// destructor has no path to discard.
PreparedFile::PreparedFile(PreparedFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_path_(std::exchange(other.temp_path_, {})),
      target_existed_(other.target_existed_) {}

PreparedFile& PreparedFile::operator=(PreparedFile&& other) noexcept {
    if (this != &other) {
        // Must run before temp_path_ is overwritten, or the file prepared earlier would stay on
        // disk.
        discard();
        target_ = std::move(other.target_);
        temp_path_ = std::exchange(other.temp_path_, {});
        target_existed_ = other.target_existed_;
    }
    return *this;
}

PreparedFile::~PreparedFile() { discard(); }

// The bytes at hand, as one piece.
PreparedReplacement prepare_replacement(const std::string& utf8_path, std::string_view bytes) {
    return prepare_replacement(utf8_path,
                               [bytes](const std::function<void(std::string_view)>& write) { write(bytes); });
}

std::optional<FileError> replace_file(const std::string& utf8_path, std::string_view bytes) {
    PreparedReplacement prepared = prepare_replacement(utf8_path, bytes);
    // `file` is empty on an error, so this comes before the dereference.
    if (prepared.error) return prepared.error;
    return prepared.file->commit();
}

const char* file_error_kind_name(FileErrorKind kind) {
    switch (kind) {
        case FileErrorKind::NotFound:
            return "NotFound";
        case FileErrorKind::PermissionDenied:
            return "PermissionDenied";
        case FileErrorKind::InUse:
            return "InUse";
        case FileErrorKind::DiskFull:
            return "DiskFull";
        case FileErrorKind::IsADirectory:
            return "IsADirectory";
        case FileErrorKind::Other:
            break;
    }
    // Values outside the enum end here too, so the result is never null.
    return "Other";
}

}  // namespace platform
