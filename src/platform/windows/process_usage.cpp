#include "platform/process_usage.h"

#include <windows.h>
#include <psapi.h>

namespace platform {
namespace {

std::uint64_t ticks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// FILETIME counts 100 ns ticks since 1601-01-01 UTC.
constexpr std::uint64_t ticks_from_1601_to_1970 = 116'444'736'000'000'000;

HANDLE open_for_figures(std::int64_t pid) {
    if (pid <= 0 || pid > 0xFFFFFFFF) return nullptr;
    const DWORD id = static_cast<DWORD>(pid);
    // Memory figures want PROCESS_VM_READ as well, which protected processes refuse.
    constexpr DWORD query = SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION;
    if (const HANDLE process = OpenProcess(query | PROCESS_VM_READ, FALSE, id)) return process;
    return OpenProcess(query, FALSE, id);
}

}  // namespace

std::optional<ProcessUsage> process_usage(std::int64_t pid) {
    const HANDLE process = open_for_figures(pid);
    if (process == nullptr) return std::nullopt;
    std::optional<ProcessUsage> usage;
    FILETIME created{}, exited{}, kernel{}, user{};
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    // A process that has ended can still be opened while anyone holds a handle to it.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    if (running && GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        usage.emplace();
        usage->cpu_time_ns = (ticks(kernel) + ticks(user)) * 100;
        usage->started_ms = (static_cast<std::int64_t>(ticks(created)) -
                             static_cast<std::int64_t>(ticks_from_1601_to_1970)) / 10'000;
        if (K32GetProcessMemoryInfo(process, &memory, sizeof memory)) usage->memory_bytes = memory.WorkingSetSize;
    }
    CloseHandle(process);
    return usage;
}

unsigned processor_count() {
    // Counts every processor group, where GetSystemInfo sees only our own (64 at most).
    if (const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)) return count;
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

}  // namespace platform
