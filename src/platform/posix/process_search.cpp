#include "platform/process_search.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace platform {
namespace {

// The path with links and dots resolved, as the kernel shows a program's
// file. A file that is gone (deleted while its program runs) is resolved
// through its folder.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer)) return buffer;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return path;
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    if (!realpath(folder.c_str(), buffer)) return path;
    const std::string resolved_folder = buffer;
    return (resolved_folder == "/" ? "" : resolved_folder) + path.substr(slash);
}

bool all_digits(const char* text) {
    if (*text == '\0') return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// The program file of a process, or empty when it cannot be read (another
// account's process, a kernel thread, one that just ended).
std::string program_of(const std::string& pid) {
    const std::string link = "/proc/" + pid + "/exe";
    char buffer[PATH_MAX + 16];
    const ssize_t length = readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof buffer) return {};
    std::string target(buffer, static_cast<std::size_t>(length));
    // The kernel's mark for a file deleted or replaced since the program started.
    constexpr std::string_view deleted = " (deleted)";
    if (target.ends_with(deleted)) target.resize(target.size() - deleted.size());
    return target;
}

}  // namespace

std::vector<std::int64_t> find_processes(const std::string& executable) {
    return find_processes_of_each({executable}).front();
}

std::vector<std::vector<std::int64_t>> find_processes_of_each(const std::vector<std::string>& executables) {
    std::vector<std::vector<std::int64_t>> found(executables.size());
    std::vector<std::string> wanted;
    for (const std::string& executable : executables) wanted.push_back(resolved(executable));
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    if (!proc) return found;
    const std::int64_t own = getpid();
    while (const dirent* entry = readdir(proc.get())) {
        if (!all_digits(entry->d_name)) continue;
        const std::int64_t pid = std::strtoll(entry->d_name, nullptr, 10);
        if (pid == own) continue;
        const std::string program = program_of(entry->d_name);
        if (program.empty()) continue;
        for (std::size_t i = 0; i < wanted.size(); ++i)
            if (program == wanted[i]) found[i].push_back(pid);
    }
    return found;
}

bool file_names_ignore_case() { return false; }

}  // namespace platform
