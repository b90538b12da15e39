#include "platform/process_search.h"

#include <windows.h>
#include <tlhelp32.h>

#include "platform/windows/text_conversion.h"

namespace platform {
namespace {

// Calls `fill(buffer, size)`, a Win32 function that returns the length it
// needs when the buffer is too small, until the text fits.
template <typename Fill>
std::wstring grown_text(Fill fill) {
    std::wstring text(MAX_PATH, L'\0');
    for (int tries = 0; tries < 4; ++tries) {
        const DWORD n = fill(text.data(), static_cast<DWORD>(text.size()));
        if (n == 0) return {};
        if (n < text.size()) {
            text.resize(n);
            return text;
        }
        text.resize(n + 1);
    }
    return {};
}

// A path as the process list shows an image: absolute, with backslashes,
// without the "\\?\" prefix and with long names for 8.3 short ones.
std::wstring image_form(const std::wstring& path) {
    std::wstring full = grown_text([&](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(path.c_str(), size, buffer, nullptr);
    });
    if (full.empty()) full = path;
    if (full.rfind(L"\\\\?\\UNC\\", 0) == 0)
        full = L"\\" + full.substr(7);
    else if (full.rfind(L"\\\\?\\", 0) == 0)
        full = full.substr(4);
    if (full.find(L'~') == std::wstring::npos) return full;
    const std::wstring longer = grown_text([&](wchar_t* buffer, DWORD size) {
        return GetLongPathNameW(full.c_str(), buffer, size);
    });
    return longer.empty() ? full : longer;
}

bool same_path(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// The image path of a process, or empty when it cannot be read (another
// account's or a protected process, or one that just ended).
std::wstring image_of(DWORD pid) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) return {};
    std::wstring image(MAX_PATH, L'\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(image.size());
        if (QueryFullProcessImageNameW(process, 0, image.data(), &size)) {
            image.resize(size);
            break;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || image.size() >= 32768) {
            image.clear();
            break;
        }
        image.resize(image.size() * 2);
    }
    CloseHandle(process);
    return image;
}

}  // namespace

std::vector<std::int64_t> find_processes(const std::string& executable) {
    return find_processes_of_each({executable}).front();
}

std::vector<std::vector<std::int64_t>> find_processes_of_each(const std::vector<std::string>& executables) {
    std::vector<std::vector<std::int64_t>> found(executables.size());
    std::vector<std::wstring> wanted;
    for (const std::string& executable : executables) wanted.push_back(image_form(windows::widen(executable)));
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    const DWORD own = GetCurrentProcessId();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == 0 || entry.th32ProcessID == own) continue;
        const std::wstring image = image_of(entry.th32ProcessID);
        if (image.empty()) continue;
        // A short name in the image is made long once, for all the programs.
        std::wstring long_image;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            bool same = same_path(image, wanted[i]);
            if (!same && image.find(L'~') != std::wstring::npos) {
                if (long_image.empty()) long_image = image_form(image);
                same = same_path(long_image, wanted[i]);
            }
            if (same) found[i].push_back(entry.th32ProcessID);
        }
    }
    CloseHandle(snapshot);
    return found;
}

bool file_names_ignore_case() { return true; }

}  // namespace platform
