#pragma once

#include <cstring>
#include <string>

namespace platform::posix {

// The system's description of an errno value. Thread-safe, unlike strerror.
inline std::string error_text(int error_number) {
    char buffer[256] = {};
    // Either variant of strerror_r: the GNU one returns the text, the XSI one
    // fills the buffer and returns a status.
    struct Pick {
        const char* buffer;
        const char* operator()(const char* text) const { return text; }
        const char* operator()(int) const { return buffer; }
    };
    return Pick{buffer}(strerror_r(error_number, buffer, sizeof buffer));
}

}  // namespace platform::posix
