#include "platform/folder_size.h"

#include <windows.h>

#include <vector>

#include "platform/windows/text_conversion.h"

namespace platform {

namespace {

std::uint64_t length_of(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

bool is_dot_or_dot_dot(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Symbolic links, junctions and mount points are name surrogates; other
// reparse points (cloud placeholders, deduplicated files) stand for
// themselves. One without a tag cannot be told apart and is taken for a link
// (Wine shows links made on the Unix side that way).
bool is_link(const WIN32_FIND_DATAW& entry) {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    return entry.dwReserved0 == 0 || IsReparseTagNameSurrogate(entry.dwReserved0);
}

// The length of the file a link to a file leads to; 0 when it leads to a
// folder or nowhere. Reading attributes is allowed even on a file another
// program holds without sharing.
std::uint64_t target_length(const std::wstring& link) {
    const HANDLE file = CreateFileW(link.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!ok || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    return length_of(info.nFileSizeHigh, info.nFileSizeLow);
}

}  // namespace

std::uint64_t folder_size(const std::string& utf8_path) {
    if (utf8_path.empty()) return 0;
    std::wstring top = windows::widen(utf8_path);
    for (wchar_t& c : top)
        if (c == L'/') c = L'\\';
    while (!top.empty() && top.back() == L'\\') top.pop_back();  // "C:/" lists as "C:\*"

    // The listing already carries each file's length, so a file costs no call
    // of its own; the large fetch asks for many entries per round trip, which
    // matters most on network shares.
    std::uint64_t total = 0;
    std::vector<std::wstring> pending{top};
    while (!pending.empty()) {
        const std::wstring folder = std::move(pending.back());
        pending.pop_back();
        WIN32_FIND_DATAW entry;
        const HANDLE listing = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry,
                                                FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (listing == INVALID_HANDLE_VALUE) continue;  // gone or not listable: passed over
        do {
            if (is_dot_or_dot_dot(entry.cFileName)) continue;
            const bool is_folder = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            if (is_link(entry)) {
                if (!is_folder) total += target_length(folder + L'\\' + entry.cFileName);
            } else if (is_folder) {
                pending.push_back(folder + L'\\' + entry.cFileName);
            } else {
                total += length_of(entry.nFileSizeHigh, entry.nFileSizeLow);
            }
        } while (FindNextFileW(listing, &entry));
        FindClose(listing);
    }
    return total;
}

}  // namespace platform
