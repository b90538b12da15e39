#pragma once

// While it lives, a file written by this process cannot grow beyond `bytes`:
// a write past the limit fails part-way with "File too large". Running as
// root, this is one of the few ways to make writing a file fail for real.
class FileSizeLimit {
public:
    // Whether the system can limit the size of a process's files at all.
    static bool supported();

    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long previous_;
    void (*previous_handler_)(int);
};
