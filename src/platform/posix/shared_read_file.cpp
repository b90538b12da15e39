/*
 * Reads a file through a descriptor kept in handle_. Opening replaces the file held before, and
 * size and reads go to the system on every call, so growth shows at once. Reads carry their own
 * offset and depend on no file position.
 */
#include "platform/shared_read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/posix/error_text.h"

namespace platform {

namespace {

FileOpenFailure failure_of(int code) { return {code == ENOENT || code == ENOTDIR, posix::error_text(code)}; }

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

// Nothing to share here: an open descriptor never stops a rename or a
// deletion on POSIX.
std::optional<FileOpenFailure> SharedReadFile::open(const std::string& utf8_path) {
    // Closed first, so a failed open leaves the object with no file.
    close();
    int fd;
    do fd = ::open(utf8_path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return failure_of(errno);
    // A folder opens here but reads as nothing; it is refused, as on Windows.
    struct stat status;
    // The code is saved before the close below, which may overwrite errno.
    const int code = fstat(fd, &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
    if (code != 0) {
        ::close(fd);
        return failure_of(code);
    }
    handle_ = fd;
    return std::nullopt;
}

void SharedReadFile::close() {
    if (!is_open()) return;
    ::close(descriptor(handle_));
    handle_ = -1;
}

std::optional<std::uint64_t> SharedReadFile::size() const {
    struct stat status;
    if (!is_open() || fstat(descriptor(handle_), &status) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::size_t> SharedReadFile::read_at(std::uint64_t offset, char* buffer,
                                                   std::size_t length) const {
    if (!is_open()) return std::nullopt;
    // No file reaches beyond what off_t counts.
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (offset >= limit) return 0;
    // Keeps offset + done within off_t, so the cast below cannot overflow.
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, limit - offset));
    std::size_t done = 0;
    // pread may bring fewer bytes than asked: 10 bytes wanted at offset 95 of a 100-byte file
    // bring 5, then 0, and 5 is returned.
    while (done < wanted) {
        const ssize_t n =
            pread(descriptor(handle_), buffer + done, wanted - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // A failure partway drops the count, though the buffer may already be partly filled.
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace platform
