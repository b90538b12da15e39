#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Why writing a file failed, in kinds an operator can act on.
enum class FileErrorKind {
    NotFound,          // a folder on the way is missing
    PermissionDenied,  // refused by access rights or a read-only attribute or medium
    InUse,             // another program holds the file (Windows sharing or lock violation)
    DiskFull,
    IsADirectory,  // a folder stands where the file should be
    Other,
};

// Stable short English names, as the log shows them: "NotFound",
// "PermissionDenied", "InUse", "DiskFull", "IsADirectory", "Other".
const char* file_error_kind_name(FileErrorKind kind);

struct FileError {
    FileErrorKind kind;
    std::string description;  // the system's own text, UTF-8
};

// Replaces the file at `utf8_path` (created when missing) with `bytes`: they
// go to a new file beside it, which is flushed to disk and then put in the
// old one's place (renamed over it; on Windows with ReplaceFileW). The file
// keeps what it had besides its bytes: its mode on POSIX; its hidden and
// system attributes and its security settings on Windows. A read-only file is
// refused (PermissionDenied), one held by another program is InUse. A failure
// at any step leaves the old file whole and no stray file behind. The folder
// is never created.
std::optional<FileError> replace_file(const std::string& utf8_path, std::string_view bytes);

// replace_file in its two steps, so that the flushes of several files can run
// at once, on threads of their own, while the files still change in a given
// order: prepare_replacement writes the new file beside the target and
// flushes it, with every check of replace_file; commit() puts it in the
// target's place. A prepared file that is never committed is removed when it
// goes, and the target stays as it was.
class PreparedFile {
public:
    PreparedFile(PreparedFile&& other) noexcept;
    PreparedFile& operator=(PreparedFile&& other) noexcept;
    PreparedFile(const PreparedFile&) = delete;
    PreparedFile& operator=(const PreparedFile&) = delete;
    ~PreparedFile();

    // Once only; a failure leaves the old file whole and no stray file behind.
    std::optional<FileError> commit();

private:
    friend struct PreparedFileMaker;
    PreparedFile(std::string target, std::string temp_path, bool target_existed);
    void discard();

    std::string target_;     // UTF-8, symbolic links resolved
    std::string temp_path_;  // UTF-8; empty once committed or discarded
    bool target_existed_ = false;
};

struct PreparedReplacement {
    std::optional<PreparedFile> file;  // when `error` is empty
    std::optional<FileError> error;
};
PreparedReplacement prepare_replacement(const std::string& utf8_path, std::string_view bytes);

// The same with the bytes handed over in pieces, in order: `bytes` is called
// once, with the function that takes each piece. A file written this way is
// never whole in memory.
using BytesSource = std::function<void(const std::function<void(std::string_view)>& write)>;
PreparedReplacement prepare_replacement(const std::string& utf8_path, const BytesSource& bytes);

// Returns once what was written to the file at `utf8_path`, or to every file
// below the folder there, is on the disk and not only in the system's cache:
// a rename that puts it in place can then never show a file whose bytes a
// power cut lost. For a folder POSIX flushes its whole file system at once,
// Windows every file below it.
std::optional<FileError> flush_to_disk(const std::string& utf8_path);

// Creates a folder and every missing folder above it; one that exists is no failure.
std::optional<FileError> create_folders(const std::string& utf8_path);

}  // namespace platform
