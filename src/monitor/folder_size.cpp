#include "monitor/folder_size.h"

#include <filesystem>
#include <vector>

#include "platform/utf8_path.h"

namespace fs = std::filesystem;

namespace {

// The length of a listed name, or nothing for a folder, a link to a folder
// or a name that cannot be queried.
std::uint64_t file_length(const fs::directory_entry& entry) {
    std::error_code ec;
    const fs::file_status target = fs::status(entry.path(), ec);
    if (ec || fs::is_directory(target)) return 0;
    const std::uint64_t length = fs::file_size(entry.path(), ec);
    return ec ? 0 : length;
}

}  // namespace

std::uint64_t get_folder_size(const QString& path) {
    const fs::path top = platform::path_from_utf8(path.toStdString());
    std::error_code ec;
    if (!fs::exists(top, ec)) return 0;

    std::uint64_t total = 0;
    std::vector<fs::path> pending{top};
    while (!pending.empty()) {
        const fs::path folder = std::move(pending.back());
        pending.pop_back();
        fs::directory_iterator it(folder, ec);
        if (ec) continue;  // not listable: passed over
        for (const fs::directory_iterator end; it != end;) {
            const fs::directory_entry& entry = *it;
            std::error_code type_ec;
            const fs::file_status own = fs::symlink_status(entry.path(), type_ec);
            if (!type_ec && fs::is_directory(own))
                pending.push_back(entry.path());
            else if (!type_ec)
                total += file_length(entry);
            it.increment(ec);
            if (ec) break;
        }
    }
    return total;
}
