#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads what a program appends to its log file, as whole lines, a bounded
// piece at a time. The file may be missing, cut short or replaced by a new
// one (a program that starts a fresh log each run): reading then starts
// again at its beginning. Lines longer than MAX_LINE characters are cut.
// Not thread-safe; one reader at a time, on any thread.
class ConsoleLogTail {
public:
    static constexpr qint64 MAX_READ = 1024 * 1024;  // bytes per read
    static constexpr qsizetype MAX_LINE = 4096;      // bytes kept of a line

    explicit ConsoleLogTail(QString path) : path_(std::move(path)) {}

    // From here on only what is appended later is read.
    void skip_to_end();
    // The complete lines appended since the last read, up to MAX_READ bytes of them.
    QStringList read();
    // The same, and at the end a last line that has no line break yet (its
    // writer has ended). Reads until the end, MAX_READ at a time, at most `reads` times.
    QStringList read_rest(int reads = 16);

private:
    void restart();
    void take_lines(const QByteArray& bytes, QStringList& lines);

    QString path_;
    qint64 offset_ = 0;
    // The first bytes of the file as it was: other bytes there mean a new file.
    QByteArray head_;
    QByteArray partial_;
};
