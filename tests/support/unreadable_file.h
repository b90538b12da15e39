#pragma once

#include <QString>

// While it lives, this thread cannot open the file at `path` for reading. On
// POSIX its mode allows no reading, and a thread running as root gives up
// its power to read regardless (the one way to make reading fail for real
// there); on Windows this process holds the file open without sharing it.
class UnreadableFile {
public:
    explicit UnreadableFile(const QString& path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

private:
    QString path_;
    unsigned long long kept_ = 0;  // POSIX: the capabilities given up; Windows: the open handle
};
