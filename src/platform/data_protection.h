#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Sealed text is this prefix followed by Base64, so it fits a JSON string and
// the loader can tell a sealed value from a plain one.
inline constexpr std::string_view SEALED_PREFIX = "sealed:";

struct SealResult {
    bool ok = false;
    std::string sealed;  // when ok
    std::string error;   // the system's description of the failure, when not ok
};

// Seals UTF-8 text so that only the current user account can unseal it:
// Windows data protection (DPAPI) for the current user; elsewhere a secret box
// under a key file that only the user can read.
SealResult seal(std::string_view text);

// The plain text, or nothing when the value is not sealed text of this
// user account (altered, from another account or machine, or no key).
std::optional<std::string> unseal(std::string_view sealed);

inline bool looks_sealed(std::string_view text) {
    return text.starts_with(SEALED_PREFIX);
}

}  // namespace platform
