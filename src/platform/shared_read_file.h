#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace platform {

// Why a file could not be opened for reading.
struct FileOpenFailure {
    bool missing = false;     // nothing at the path, or a folder on the way is missing
    std::string description;  // the system's own text, UTF-8
};

// A file opened for reading only, in a way that stands in another program's
// way as little as the system allows: while it is open, others may write it,
// rename it (the server sets its old log aside at a start) or delete it. A
// file renamed or deleted meanwhile still reads as it was.
//
// On Windows that takes FILE_SHARE_DELETE, which a plain read-only open
// leaves out. Even with it, Windows refuses a classic rename of another file
// over this one (MoveFileEx, how steamcmd may replace its manifest) while it
// is open; only a rename with POSIX semantics gets past it. So a file that
// others replace is best held open only for the moment of one read.
class SharedReadFile {
public:
    SharedReadFile() = default;
    ~SharedReadFile() { close(); }
    SharedReadFile(SharedReadFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}
    SharedReadFile& operator=(SharedReadFile&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, -1);
        }
        return *this;
    }
    SharedReadFile(const SharedReadFile&) = delete;
    SharedReadFile& operator=(const SharedReadFile&) = delete;

    // Opens the file at `utf8_path`, closing the one open before. A folder is
    // refused (not missing).
    std::optional<FileOpenFailure> open(const std::string& utf8_path);
    bool is_open() const { return handle_ != -1; }
    void close();

    // The file's length now; nothing when it cannot be asked (or none is open).
    std::optional<std::uint64_t> size() const;
    // Reads up to `length` bytes from `offset` into `buffer`, fewer only at
    // the file's end: none at or past it. Nothing on a failure.
    std::optional<std::size_t> read_at(std::uint64_t offset, char* buffer, std::size_t length) const;

private:
    // A POSIX descriptor, or a Windows HANDLE; -1 when none is open.
    std::intptr_t handle_ = -1;
};

}  // namespace platform
