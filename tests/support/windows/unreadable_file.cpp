/*
 * Opens the file with share mode 0 and keeps the handle until destruction; meanwhile other
 * attempts to open it for reading fail.
 */
#include "support/unreadable_file.h"

#include <windows.h>

UnreadableFile::UnreadableFile(const QString& path) : path_(path) {
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path_.utf16()), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    kept_ = reinterpret_cast<unsigned long long>(file);
}

UnreadableFile::~UnreadableFile() {
    const HANDLE file = reinterpret_cast<HANDLE>(kept_);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}
