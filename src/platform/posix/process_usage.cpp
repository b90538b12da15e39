#include "platform/process_usage.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

std::optional<std::string> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return text;
}

// When the system started, in seconds since 1970, from the "btime" line.
std::optional<std::int64_t> boot_time_s() {
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("btime ", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
    }
    return std::nullopt;
}

}  // namespace

std::optional<ProcessUsage> process_usage(std::int64_t pid) {
    if (pid <= 0) return std::nullopt;
    const std::string folder = "/proc/" + std::to_string(pid);
    const auto stat = read_all(folder + "/stat");
    const auto statm = read_all(folder + "/statm");
    if (!stat || !statm) return std::nullopt;

    // "pid (name) state ppid ...": the name may hold spaces and parentheses,
    // so the fields are counted from after its last ')'. Field 3, the state,
    // is the first one there.
    const auto name_end = stat->rfind(')');
    if (name_end == std::string::npos) return std::nullopt;
    std::istringstream after_name(stat->substr(name_end + 1));
    std::vector<std::string> fields{std::istream_iterator<std::string>(after_name),
                                    std::istream_iterator<std::string>()};
    const auto field = [&](std::size_t number) { return std::stoull(fields.at(number - 3)); };

    std::uint64_t resident_pages = 0;
    std::istringstream pages(*statm);
    std::uint64_t total_pages = 0;
    if (!(pages >> total_pages >> resident_pages)) return std::nullopt;

    const auto boot = boot_time_s();
    const long ticks_per_s = sysconf(_SC_CLK_TCK);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (!boot || ticks_per_s <= 0 || page_size <= 0) return std::nullopt;
    try {
        const std::uint64_t ticks = static_cast<std::uint64_t>(ticks_per_s);
        const std::uint64_t cpu_ticks = field(14) + field(15);  // user and kernel time
        const std::uint64_t start_ticks = field(22);            // since the system started
        ProcessUsage usage;
        usage.cpu_time_ns = cpu_ticks / ticks * 1'000'000'000 + cpu_ticks % ticks * 1'000'000'000 / ticks;
        usage.memory_bytes = resident_pages * static_cast<std::uint64_t>(page_size);
        usage.started_ms = *boot * 1000 + static_cast<std::int64_t>(start_ticks * 1000 / ticks);
        return usage;
    } catch (const std::exception&) {  // a short or garbled line
        return std::nullopt;
    }
}

unsigned processor_count() {
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

}  // namespace platform
