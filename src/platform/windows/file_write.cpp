#include "platform/file_write.h"
#include "platform/gathered_writes.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/windows/text_conversion.h"

namespace platform {

namespace {

// ERROR_DIRECTORY_NOT_SUPPORTED, which older SDK headers lack.
constexpr DWORD DIRECTORY_NOT_SUPPORTED = 336;

// What the new file takes over from the one it replaces. ReplaceFileW merges
// the attributes of the replaced file as well, but not every implementation
// does (Wine's merges none), and a file made with them from the start keeps
// them whichever way it is put in place.
constexpr DWORD KEPT_ATTRIBUTES =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

FileError error_of(DWORD code) {
    FileErrorKind kind = FileErrorKind::Other;
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
            kind = FileErrorKind::NotFound;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
            kind = FileErrorKind::PermissionDenied;
            break;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            kind = FileErrorKind::InUse;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            kind = FileErrorKind::DiskFull;
            break;
        case DIRECTORY_NOT_SUPPORTED:
            kind = FileErrorKind::IsADirectory;
            break;
        default:
            break;
    }
    return {kind, windows::error_text(code)};
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool is_folder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A name beside the target, another one on each call: "<target><tag><process>-<n>".
std::wstring name_beside(const std::wstring& target, const wchar_t* tag) {
    static std::atomic<unsigned> counter{0};
    return target + tag + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
}

HANDLE create_new_file_beside(const std::wstring& target, DWORD attributes, std::wstring& temp_path) {
    for (;;) {
        temp_path = name_beside(target, L".tmp-");
        const HANDLE file = CreateFileW(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
}

bool write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// Neither a rename nor ReplaceFileW says why it could not move the target:
// a file that another program holds open gives "access denied" or "unable to
// remove the replaced file", like one we may not change. Opening the file for
// writing and deletion, sharing everything, tells the two apart: only a
// holder that shares less makes it fail, with a sharing or lock violation
// (returned); otherwise this returns 0.
DWORD holder_conflict(const std::wstring& target) {
    const HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE | DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return 0;
    }
    const DWORD code = GetLastError();
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ? code : 0;
}

FileError move_failure(DWORD code, const std::wstring& target) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_UNABLE_TO_REMOVE_REPLACED:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
        case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
            if (const DWORD held = holder_conflict(target)) return error_of(held);
            break;
        default:
            break;
    }
    return error_of(code);
}

// Renames the new file to the target's name, for a target that is not there.
std::optional<FileError> move_into_place(const std::wstring& temp_path, const std::wstring& target) {
    if (MoveFileExW(temp_path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return std::nullopt;
    const DWORD code = GetLastError();
    DeleteFileW(temp_path.c_str());
    return move_failure(code, target);
}

// Puts the new file in the place of the existing target with ReplaceFileW,
// which keeps the target's security settings, creation time and other
// streams. Not being allowed to copy the security settings does not stop the
// save (REPLACEFILE_IGNORE_MERGE_ERRORS): the file then has its folder's, as
// a new one would.
//
// ReplaceFileW moves the old file aside before it renames the new one. When
// that last step fails, the old file is gone without a backup name
// (ERROR_UNABLE_TO_MOVE_REPLACEMENT) and under the backup name with one
// (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2); so one is given, and the old file goes
// back from it. After a success the old file, under the backup name, is
// deleted: ReplaceFileW could move it, so nothing holds it in a way that
// stops its deletion.
std::optional<FileError> replace_existing(const std::wstring& temp_path, const std::wstring& target) {
    std::wstring backup;
    do backup = name_beside(target, L".old-");
    while (exists(backup));

    if (ReplaceFileW(target.c_str(), temp_path.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
        DeleteFileW(backup.c_str());
        return std::nullopt;
    }
    const DWORD code = GetLastError();
    // The target went away after it was looked at: the new file takes its name.
    if (code == ERROR_FILE_NOT_FOUND && !exists(target) && !exists(backup) && exists(temp_path))
        return move_into_place(temp_path, target);
    // The old file back under its name, but never over a file that took the
    // name meanwhile.
    if (!exists(target) && exists(backup))
        MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    DeleteFileW(temp_path.c_str());
    return move_failure(code, target);
}

}  // namespace

struct PreparedFileMaker {
    static PreparedFile make(std::string target, std::string temp_path, bool target_existed) {
        return PreparedFile(std::move(target), std::move(temp_path), target_existed);
    }
};

PreparedReplacement prepare_replacement(const std::string& utf8_path, const BytesSource& bytes) {
    const std::wstring target = windows::widen(utf8_path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool target_exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (target_exists) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {{}, error_of(DIRECTORY_NOT_SUPPORTED)};
        // A rename would replace a read-only file on some file systems; the
        // attribute says the file is not to be changed.
        if (attributes & FILE_ATTRIBUTE_READONLY) return {{}, error_of(ERROR_ACCESS_DENIED)};
    }
    std::wstring temp_path;
    const HANDLE file =
        create_new_file_beside(target, target_exists ? attributes & KEPT_ATTRIBUTES : 0, temp_path);
    if (file == INVALID_HANDLE_VALUE) return {{}, error_of(GetLastError())};

    // The cause of a failure, taken at once: making the later pieces may change it.
    DWORD write_error = 0;
    const auto failed = [&write_error] {
        write_error = GetLastError();
        return false;
    };
    GatheredWrites writes([&](std::string_view piece) { return write_all(file, piece) || failed(); });
    bytes([&writes](std::string_view piece) { writes.write(piece); });
    const bool written = writes.finish() && (FlushFileBuffers(file) || failed());
    CloseHandle(file);
    if (!written) {
        DeleteFileW(temp_path.c_str());
        return {{}, error_of(write_error)};
    }
    return {PreparedFileMaker::make(utf8_path, windows::narrow(temp_path), target_exists), std::nullopt};
}

std::optional<FileError> PreparedFile::commit() {
    if (temp_path_.empty()) return error_of(ERROR_FILE_NOT_FOUND);
    const std::wstring temp_path = windows::widen(std::exchange(temp_path_, {}));
    const std::wstring target = windows::widen(target_);
    return target_existed_ ? replace_existing(temp_path, target) : move_into_place(temp_path, target);
}

void PreparedFile::discard() {
    if (!temp_path_.empty()) DeleteFileW(windows::widen(std::exchange(temp_path_, {})).c_str());
}

std::optional<FileError> flush_to_disk(const std::string& utf8_path) {
    const std::wstring path = windows::widen(utf8_path);
    const auto flush_file = [](const std::wstring& file_path) -> std::optional<FileError> {
        const HANDLE file = CreateFileW(file_path.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return error_of(GetLastError());
        const bool flushed = FlushFileBuffers(file);
        const DWORD code = GetLastError();
        CloseHandle(file);
        if (!flushed) return error_of(code);
        return std::nullopt;
    };
    if (!is_folder(path)) return flush_file(path);
    std::error_code walk_error;
    for (std::filesystem::recursive_directory_iterator it(path, walk_error), end; !walk_error && it != end;
         it.increment(walk_error)) {
        if (!it->is_regular_file(walk_error)) continue;
        if (auto error = flush_file(it->path().wstring())) return error;
    }
    if (walk_error) return FileError{FileErrorKind::Other, walk_error.message()};
    return std::nullopt;
}

std::optional<FileError> create_folders(const std::string& utf8_path) {
    std::wstring path = windows::widen(utf8_path);
    while (path.size() > 1 && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
    if (CreateDirectoryW(path.c_str(), nullptr)) return std::nullopt;
    DWORD code = GetLastError();
    if (code == ERROR_PATH_NOT_FOUND) {
        const std::size_t slash = path.find_last_of(L"/\\");
        if (slash != std::wstring::npos && slash > 0) {
            if (auto error = create_folders(windows::narrow(path.substr(0, slash)))) return error;
            if (CreateDirectoryW(path.c_str(), nullptr)) return std::nullopt;
            code = GetLastError();
        }
    }
    if (code == ERROR_ALREADY_EXISTS && is_folder(path)) return std::nullopt;
    return error_of(code);
}

}  // namespace platform
