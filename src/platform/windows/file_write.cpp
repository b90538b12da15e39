#include "platform/file_write.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/windows/text_conversion.h"

namespace platform {

namespace {

// ERROR_DIRECTORY_NOT_SUPPORTED, which older SDK headers lack.
constexpr DWORD DIRECTORY_NOT_SUPPORTED = 336;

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

HANDLE create_new_file_beside(const std::wstring& target, std::wstring& temp_path) {
    static std::atomic<unsigned> counter{0};
    for (;;) {
        temp_path =
            target + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
        const HANDLE file = CreateFileW(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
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

bool is_folder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A rename over a file that another program holds open fails with "access
// denied", like a rename over a file we may not change. Opening the file for
// writing and deletion, sharing everything, tells the two apart: only a
// holder that shares less makes it fail with a sharing violation.
DWORD why_rename_was_denied(const std::wstring& target) {
    const HANDLE probe = CreateFileW(target.c_str(), GENERIC_WRITE | DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return ERROR_ACCESS_DENIED;
    }
    const DWORD code = GetLastError();
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ? code : ERROR_ACCESS_DENIED;
}

}  // namespace

std::optional<FileError> replace_file(const std::string& utf8_path, std::string_view bytes) {
    const std::wstring target = windows::widen(utf8_path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return error_of(DIRECTORY_NOT_SUPPORTED);
        // A rename would replace a read-only file on some file systems; the
        // attribute says the file is not to be changed.
        if (attributes & FILE_ATTRIBUTE_READONLY) return error_of(ERROR_ACCESS_DENIED);
    }
    std::wstring temp_path;
    const HANDLE file = create_new_file_beside(target, temp_path);
    if (file == INVALID_HANDLE_VALUE) return error_of(GetLastError());

    const bool written = write_all(file, bytes) && FlushFileBuffers(file);
    const DWORD write_error = GetLastError();
    CloseHandle(file);
    if (!written) {
        DeleteFileW(temp_path.c_str());
        return error_of(write_error);
    }
    if (!MoveFileExW(temp_path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD move_error = GetLastError();
        DeleteFileW(temp_path.c_str());
        if (move_error == ERROR_ACCESS_DENIED) move_error = why_rename_was_denied(target);
        return error_of(move_error);
    }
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
