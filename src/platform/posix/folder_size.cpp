#include "platform/folder_size.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

// Opens `name` inside the folder `parent` for listing; nothing when it is no
// longer a folder, has become a link or cannot be read.
DIR* open_folder(int parent, const char* name, int follow) {
    const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | follow);
    if (fd < 0) return nullptr;
    DIR* folder = fdopendir(fd);
    if (!folder) close(fd);
    return folder;
}

// The length of a regular file, through `flags` following a link or not; 0
// for anything else and for a name that vanished.
std::uint64_t regular_length(int folder, const char* name, int flags) {
    struct stat info;
    if (fstatat(folder, name, &info, flags) != 0 || !S_ISREG(info.st_mode)) return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

std::uint64_t folder_size(const std::string& utf8_path) {
    // Depth first with one open folder per level, as du does: every name is
    // looked up relative to its own folder, so paths never grow past the
    // system's limit and nothing is resolved twice.
    std::vector<DIR*> open_folders;
    if (DIR* top = open_folder(AT_FDCWD, utf8_path.c_str(), 0)) open_folders.push_back(top);

    std::uint64_t total = 0;
    while (!open_folders.empty()) {
        DIR* folder = open_folders.back();
        const dirent* entry = readdir(folder);
        if (!entry) {
            closedir(folder);
            open_folders.pop_back();
            continue;
        }
        if (is_dot_or_dot_dot(entry->d_name)) continue;
        const int fd = dirfd(folder);
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {  // the file system does not say: ask once, and keep the answer
            struct stat info;
            if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISREG(info.st_mode)) {
                total += static_cast<std::uint64_t>(info.st_size);
                continue;
            }
            type = IFTODT(info.st_mode);
        }
        switch (type) {
            case DT_DIR:
                // O_NOFOLLOW: a folder swapped for a link since the listing is not entered.
                if (DIR* inner = open_folder(fd, entry->d_name, O_NOFOLLOW)) open_folders.push_back(inner);
                break;
            case DT_REG:
                total += regular_length(fd, entry->d_name, AT_SYMLINK_NOFOLLOW);
                break;
            case DT_LNK:
                total += regular_length(fd, entry->d_name, 0);  // the target's; 0 for a folder
                break;
            default:  // devices, pipes, sockets have no length of their own
                break;
        }
    }
    return total;
}

}  // namespace platform
