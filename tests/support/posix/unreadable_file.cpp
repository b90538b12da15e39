/*
 * Takes away read access even from root: mode 0 stops ordinary users, and dropping two
 * capabilities stops root's bypass. Capabilities belong to a thread, so construct and destroy the
 * object on the same one.
 */
#include "support/unreadable_file.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr unsigned long long READ_ANYTHING = (1ull << CAP_DAC_OVERRIDE) | (1ull << CAP_DAC_READ_SEARCH);

// The thread's effective capabilities (the low word is enough for these two).
unsigned effective(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    syscall(SYS_capget, &header, data);
    return data[0].effective;
}

void set_effective(unsigned bits) {
    __user_cap_data_struct data[2] = {};
    // capset replaces the permitted and inheritable sets too, so they are read first; the bits
    // left in permitted let the destructor raise them again.
    effective(data);
    data[0].effective = bits;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    syscall(SYS_capset, &header, data);
}

}  // namespace

UnreadableFile::UnreadableFile(const QString& path) : path_(path) {
    chmod(path_.toLocal8Bit().constData(), 0);
    __user_cap_data_struct data[2] = {};
    const unsigned now = effective(data);
    // Zero without either capability, and then capset isn't called.
    kept_ = now & READ_ANYTHING;
    if (kept_) set_effective(now & ~static_cast<unsigned>(READ_ANYTHING));
}

UnreadableFile::~UnreadableFile() {
    if (kept_) {
        __user_cap_data_struct data[2] = {};
        set_effective(effective(data) | static_cast<unsigned>(kept_));
    }
    chmod(path_.toLocal8Bit().constData(), 0644);
}
