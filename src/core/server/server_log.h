#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <deque>

class Clock;

// How far the log has been read, and which log it was.
struct ServerLogPlace {
    // The first look has been taken.
    bool seen = false;
    // The log was missing at the last look: the next one found is new.
    bool gone = false;
    // The log's first bytes, which tell a new log from the one read so far.
    QByteArray head;
    qint64 read_to = 0;
};

// Lines the server has added to its log, as one read found them.
struct ServerLogLines {
    QStringList lines;
    // False for what the log held before the tool followed it (the first
    // look at a log, read from its end): the view shows it, nobody acts on it.
    bool fresh = true;
    // Which read found them (see ServerLogFollower::reads_begun).
    std::uint64_t read = 0;
};
Q_DECLARE_METATYPE(ServerLogLines)

// How a piece of the log decodes; the server writes UTF-8 or UTF-16
// (little-endian), with or without a byte order mark.
enum class ServerLogEncoding { Utf8, Utf16 };

// The server's own log (ShooterGame.log) as it grows: read every POLL off the
// UI thread from where the last read ended. The first look at a log reads only
// its last TAIL_BYTES, so that a log of hundreds of megabytes opens at once;
// a log the server begins anew (at each start it sets the old one aside) is
// followed from its beginning. The last KEPT_LINES lines are kept for a view
// that is built later.
//
// A line is given once it is complete (ends with a line break); its break
// and any carriage return are not part of it.
class ServerLogFollower : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds POLL{500};
    static constexpr int KEPT_LINES = 10'000;
    static constexpr qint64 TAIL_BYTES = 4 * 1024 * 1024;
    // At most this much per read; a log further ahead is read on at once.
    static constexpr qint64 MAX_READ = 8 * 1024 * 1024;
    // A new log already this long when first seen is read from its end too.
    static constexpr qint64 NEW_FILE_FROM_START_LIMIT = 32 * 1024 * 1024;

    ServerLogFollower(Clock& clock, QString path, QObject* parent = nullptr);

    const QString& path() const { return path_; }
    // Reads begin POLL after this, then every POLL; nothing is read before.
    void start();

    // The last KEPT_LINES lines of the log followed now, oldest first.
    const std::deque<QString>& recent_lines() const { return recent_; }
    // How many reads have begun; a read with a higher number began after this was asked.
    std::uint64_t reads_begun() const { return reads_begun_; }

signals:
    // A log begins: the one first seen, or a new one the server started.
    // Its lines follow in lines_added.
    void file_started();
    void lines_added(const ServerLogLines& added);

private:
    void poll();

    Clock& clock_;
    QString path_;
    bool started_ = false;
    bool reading_ = false;

    ServerLogPlace place_;

    std::uint64_t reads_begun_ = 0;
    std::deque<QString> recent_;
};

// What one read of the log found, done off the UI thread: where to go on from
// and the complete lines between. Exposed for tests.
struct ServerLogRead {
    ServerLogPlace place;
    // A log other than the one read so far: its lines start anew.
    bool new_file = false;
    // Read from the end of a log the tool had not followed.
    bool from_tail = false;
    ServerLogEncoding encoding = ServerLogEncoding::Utf8;
    QStringList lines;
    // More complete lines wait beyond MAX_READ.
    bool more = false;
};

ServerLogRead read_server_log(const QString& path, const ServerLogPlace& place);

// The readiness line of the server's log: the game's, and the older builds'.
bool is_ready_line(const QString& line);
