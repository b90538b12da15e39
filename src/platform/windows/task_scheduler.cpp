/*
 * Names the account this process runs as, in the form DOMAIN\name, by taking the user's SID from
 * the process token and having Windows look it up. A failed step gives an empty string.
 */
#include "platform/task_scheduler.h"

#include <windows.h>

#include <vector>

#include "platform/windows/text_conversion.h"

namespace platform {

bool task_scheduler_available() { return true; }

// The token's user rather than USERDOMAIN/USERNAME from the environment,
// which the process's starter may have set to anything.
std::string current_account() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    // Meant to fail: it only reports the size, which varies with the length of the SID.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    const bool read = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!read) return {};
    // The SID lies inside buffer, which must outlive both lookups.
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    DWORD name_length = 0;
    DWORD domain_length = 0;
    SID_NAME_USE use;
    LookupAccountSidW(nullptr, sid, nullptr, &name_length, nullptr, &domain_length, &use);
    if (name_length == 0) return {};
    std::wstring name(name_length, L'\0');
    std::wstring domain(domain_length, L'\0');
    if (!LookupAccountSidW(nullptr, sid, name.data(), &name_length, domain.data(), &domain_length, &use))
        return {};
    // The sizing call counted the terminating nulls; after success the lengths leave them out.
    name.resize(name_length);
    domain.resize(domain_length);
    return domain.empty() ? windows::narrow(name) : windows::narrow(domain + L"\\" + name);
}

}  // namespace platform
