/*
 * Lowers the process's soft file size limit while the object lives, then puts back the old limit
 * and signal handler.
 */
#include "support/file_size_limit.h"

#include <sys/resource.h>

#include <csignal>

bool FileSizeLimit::supported() { return true; }

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
    // Without this the process would be killed instead of the write failing.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    previous_ = limit.rlim_cur;
    // The hard limit stays, so the destructor may raise the soft one again.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = previous_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous_handler_);
}
