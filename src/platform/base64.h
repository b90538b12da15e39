#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

std::string base64_encode(std::string_view bytes);

// Strict: padding required, no white space, no other characters.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace platform
