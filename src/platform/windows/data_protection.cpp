/*
 * Encrypts text with the Windows data protection API and stores it as prefixed base64, then
 * reverses both steps. The prefix is how unseal recognises its input, so seal adds it last and
 * unseal strips it first. No machine-wide flag is passed, so the result is tied to the current
 * user's account.
 */
#include "platform/data_protection.h"

#include <windows.h>
#include <dpapi.h>

#include "platform/base64.h"
#include "platform/windows/text_conversion.h"

namespace platform {

SealResult seal(std::string_view text) {
    SealResult result;
    DATA_BLOB in{static_cast<DWORD>(text.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(text.data()))};
    DATA_BLOB out{};
    // A prompt would block the caller, so the call fails instead of showing one.
    if (!CryptProtectData(&in, L"Quorvane", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        result.error = windows::error_text(GetLastError());
        return result;
    }
    const std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    result.ok = true;
    result.sealed = std::string(SEALED_PREFIX) + base64_encode(bytes);
    return result;
}

std::optional<std::string> unseal(std::string_view sealed) {
    if (!looks_sealed(sealed)) return std::nullopt;
    auto bytes = base64_decode(sealed.substr(SEALED_PREFIX.size()));
    if (!bytes) return std::nullopt;
    DATA_BLOB in{static_cast<DWORD>(bytes->size()), reinterpret_cast<BYTE*>(bytes->data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The API's buffer holds the plain text, so it is wiped before the memory is released.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
}

}  // namespace platform
