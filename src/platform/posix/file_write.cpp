/*
 * Replaces a file's content in two steps, so that its path leads to either the old content or the
 * complete new one. prepare_replacement writes and flushes a temporary file beside the target;
 * commit then renames it over the target, while discard deletes it. The temporary path held by
 * PreparedFile marks work still pending, and both steps clear it. Failures travel as errno values,
 * which error_of turns into a kind and a message, so each is saved before any cleanup call can
 * change it.
 */
#include "platform/file_write.h"
#include "platform/gathered_writes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace platform {

namespace {

FileError error_of(int code) {
    FileErrorKind kind = FileErrorKind::Other;
    switch (code) {
        case ENOENT:
        case ENOTDIR:
            kind = FileErrorKind::NotFound;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            kind = FileErrorKind::PermissionDenied;
            break;
        case ETXTBSY:
        case EBUSY:
            kind = FileErrorKind::InUse;
            break;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            kind = FileErrorKind::DiskFull;
            break;
        case EISDIR:
            kind = FileErrorKind::IsADirectory;
            break;
        default:
            break;
    }
    return {kind, std::generic_category().message(code)};
}

// A symbolic link is written through, so the file it points at changes and
// the link stays.
std::string resolved_target(const std::string& path) {
    struct stat link;
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char resolved[PATH_MAX];
    // If the link cannot be resolved, the path is used as given.
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Opens a new file beside `target` that no one else has; the mode passes
// through the umask like any newly created file's.
int open_new_file_beside(const std::string& target, std::string& temp_path) {
    static std::atomic<unsigned> counter{0};
    for (;;) {
        // The process id keeps processes apart, the counter keeps threads and calls apart: process
        // 42 writing notes.txt tries notes.txt.tmp-42-0 first, then notes.txt.tmp-42-1.
        temp_path = target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        const int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // EEXIST means a file of that name is already there, perhaps left by an earlier process
        // with the same id; the next counter value is tried. Other errors end the search with -1.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
}

// write() may take only part of the bytes, so the rest is offered again until none is left. On
// false, errno still holds the cause.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

struct PreparedFileMaker {
    static PreparedFile make(std::string target, std::string temp_path, bool target_existed) {
        return PreparedFile(std::move(target), std::move(temp_path), target_existed);
    }
};

PreparedReplacement prepare_replacement(const std::string& utf8_path, const BytesSource& bytes) {
    const std::string target = resolved_target(utf8_path);
    // A rename would replace a file we may not write; its mode says it is not
    // to be changed.
    if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0) return {{}, error_of(errno)};
    std::string temp_path;
    // In the same directory, and so normally on the same file system, because rename() cannot move
    // a file across file systems.
    const int fd = open_new_file_beside(target, temp_path);
    if (fd < 0) return {{}, error_of(errno)};

    struct stat old_file;
    // Stays false when there is no target yet or it is not a regular file; the new file then keeps
    // the mode that open() gave it.
    const bool keep_mode = stat(target.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode);
    // The cause of a failure, taken at once: making the later pieces may set errno.
    int write_error = 0;
    const auto failed = [&write_error] {
        write_error = errno;
        return false;
    };
    const auto written_whole = [&] {
        // fchmod ignores the umask, so an old mode of 0664 survives a umask of 022 that would have
        // cut it to 0644.
        if (keep_mode && fchmod(fd, old_file.st_mode & 07777) != 0) return failed();
        GatheredWrites writes([&](std::string_view piece) { return write_all(fd, piece) || failed(); });
        bytes([&writes](std::string_view piece) { writes.write(piece); });
        // The data must reach the disk before commit() renames the file, or a crash could leave
        // the target's name on incomplete content.
        return writes.finish() && (fsync(fd) == 0 || failed());
    };
    const bool written = written_whole();
    // Some file systems report a failed write only at close, so that counts as a failure too. If
    // writing had already failed, the earlier error is the one reported.
    if (close(fd) != 0 && written) {
        const int close_error = errno;
        unlink(temp_path.c_str());
        return {{}, error_of(close_error)};
    }
    if (!written) {
        unlink(temp_path.c_str());
        return {{}, error_of(write_error)};
    }
    return {PreparedFileMaker::make(target, std::move(temp_path), keep_mode), std::nullopt};
}

std::optional<FileError> PreparedFile::commit() {
    if (temp_path_.empty()) return error_of(ENOENT);
    // Emptied before the rename, so whatever its outcome a second commit() reports NotFound and a
    // later discard() does nothing.
    const std::string temp_path = std::exchange(temp_path_, {});
    if (rename(temp_path.c_str(), target_.c_str()) != 0) {
        const int rename_error = errno;
        unlink(temp_path.c_str());
        return error_of(rename_error);
    }
    return std::nullopt;
}

void PreparedFile::discard() {
    if (!temp_path_.empty()) unlink(std::exchange(temp_path_, {}).c_str());
}

std::optional<FileError> flush_to_disk(const std::string& utf8_path) {
    // Reading access is enough for fsync and syncfs, and a directory cannot be opened for writing.
    const int fd = open(utf8_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error_of(errno);
    struct stat status;
    // One syncfs costs what a sync of each file would, in one call.
    const bool flushed = fstat(fd, &status) == 0 && (S_ISDIR(status.st_mode) ? syncfs(fd) : fsync(fd)) == 0;
    const int code = errno;
    close(fd);
    if (!flushed) return error_of(code);
    return std::nullopt;
}

// Tries the deepest folder first and goes up only when a parent is missing. For "/a/b/c/" with
// just "/a" present, mkdir of "/a/b/c" gives ENOENT, the call for "/a/b" succeeds, and "/a/b/c" is
// then tried again.
std::optional<FileError> create_folders(const std::string& utf8_path) {
    std::string path = utf8_path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (mkdir(path.c_str(), 0777) == 0) return std::nullopt;
    int code = errno;
    if (code == ENOENT) {
        const std::size_t slash = path.rfind('/');
        // A name without a slash, or directly under the root, has no parent left to create, which
        // ends the recursion.
        if (slash != std::string::npos && slash > 0) {
            if (auto error = create_folders(path.substr(0, slash))) return error;
            if (mkdir(path.c_str(), 0777) == 0) return std::nullopt;
            code = errno;
        }
    }
    struct stat existing;
    // EEXIST also comes up for a plain file of that name, so only a directory counts as success.
    // stat follows links, so a link to a directory will do, as will a folder another process made
    // meanwhile.
    if (code == EEXIST && stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        return std::nullopt;
    return error_of(code);
}

}  // namespace platform
