#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class Clock;

// The server's answer to SaveWorld only says that it took the command; this
// tells when the save has been written. Evidence of a finished save, after
// the moment begin() noted:
// - a new line in the server's log containing "World Save Complete", or
// - the map's save file changed and then left alone for SETTLE.
// Files are read off the UI thread; the polls run on the clock.
class SaveConfirmation : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds POLL{50};
    static constexpr std::chrono::milliseconds SETTLE{3'000};

    SaveConfirmation(Clock& clock, QString log_file, QString save_file, QObject* parent = nullptr);

    // Notes where the log ends and how the save file looks now; `noted` runs
    // once that is known (send the save command then).
    void begin(std::function<void()> noted);

    // Looks for evidence every POLL until it finds some; then `confirmed`
    // runs, once. Ends with the object.
    void watch(std::function<void()> confirmed);

    // How a file looked: what tells a rewrite apart.
    struct FileStamp {
        qint64 modified_ms = 0;
        qint64 size = 0;
        bool operator==(const FileStamp&) const = default;
    };

private:
    void poll();

    Clock& clock_;
    QString log_file_;
    QString save_file_;

    // Log bytes before this offset were there before the save.
    qint64 log_start_ = 0;
    qint64 log_read_to_ = 0;
    std::optional<FileStamp> save_before_;
    // The save file's latest look after a change, and since when it looks so.
    std::optional<FileStamp> save_seen_;
    qint64 save_seen_since_ms_ = 0;

    std::function<void()> confirmed_;
    bool polling_ = false;
};
