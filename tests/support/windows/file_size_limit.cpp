#include "support/file_size_limit.h"

// Windows has no limit on the size of the files one process writes.
bool FileSizeLimit::supported() { return false; }

FileSizeLimit::FileSizeLimit(unsigned long long) : previous_(0), previous_handler_(nullptr) {}

FileSizeLimit::~FileSizeLimit() = default;
