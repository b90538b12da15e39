#include "platform/shared_read_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/text_conversion.h"

namespace platform {

namespace {

FileOpenFailure failure_of(DWORD code) {
    return {code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND, windows::error_text(code)};
}

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// FILE_SHARE_DELETE is what lets another program rename or delete the file
// while it is open. A folder cannot be opened without
// FILE_FLAG_BACKUP_SEMANTICS, so it is refused (access denied).
std::optional<FileOpenFailure> SharedReadFile::open(const std::string& utf8_path) {
    close();
    const HANDLE file = CreateFileW(windows::widen(utf8_path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failure_of(GetLastError());
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return std::nullopt;
}

void SharedReadFile::close() {
    if (!is_open()) return;
    CloseHandle(handle_of(handle_));
    handle_ = -1;
}

std::optional<std::uint64_t> SharedReadFile::size() const {
    LARGE_INTEGER size;
    if (!is_open() || !GetFileSizeEx(handle_of(handle_), &size)) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Each read names its offset (OVERLAPPED on a handle opened without
// FILE_FLAG_OVERLAPPED is still a plain, waiting read), so no shared file
// position is moved.
std::optional<std::size_t> SharedReadFile::read_at(std::uint64_t offset, char* buffer,
                                                   std::size_t length) const {
    if (!is_open()) return std::nullopt;
    std::size_t done = 0;
    while (done < length) {
        const std::uint64_t at = offset + done;
        OVERLAPPED place = {};
        place.Offset = static_cast<DWORD>(at);
        place.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(handle_of(handle_), buffer + done, chunk, &n, &place)) {
            // At or past the end of the file.
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return std::nullopt;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

}  // namespace platform
