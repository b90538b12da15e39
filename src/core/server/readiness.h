#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <optional>

#include "core/rcon/rcon_client.h"

class Clock;
class ServerLogFollower;
struct ServerLogLines;

// Whether one run of the server has finished loading, so that players can
// join: its log says that it is advertising for join, or its console answers
// (asked now and then while it loads). Made when the process starts and gone
// when it ends, so nothing of an earlier run can speak for a later one.
class Readiness : public QObject {
    Q_OBJECT
public:
    // While it loads, the console is asked this often whether it answers yet:
    // a log that cannot be read must not keep it loading for ever.
    static constexpr std::chrono::milliseconds PROBE{10'000};
    static constexpr std::chrono::milliseconds FIRST_PROBE{2'000};

    struct Console {
        RconClient& rcon;
        RconTarget target;
        // A stop under way has the console to itself.
        std::function<bool()> taken;
    };
    // A run that loads, begun at `started_ms`; `limit` is how long it may
    // load before overdue() says so.
    Readiness(Clock& clock, ServerLogFollower& log, Console console, qint64 started_ms,
              std::chrono::minutes limit, QObject* parent = nullptr);
    // A server found running: whether it has finished loading is not known,
    // and holding back what needs a ready server would be worse than trying.
    static std::unique_ptr<Readiness> already_ready(Clock& clock, ServerLogFollower& log, RconClient& rcon);

    bool ready() const { return ready_; }
    // The console has answered something: it opens only once the server is up.
    void console_answered();

signals:
    // Loaded; `load_ms` is how long it took.
    void became_ready(qint64 load_ms);
    // Still loading after `limit`; once per run.
    void overdue(std::chrono::minutes limit);

private:
    Readiness(Clock& clock, ServerLogFollower& log, Console console);
    void on_log_lines(const ServerLogLines& added);
    void probe();
    void become_ready();

    Clock& clock_;
    Console console_;
    std::optional<qint64> started_ms_;
    bool ready_ = false;
    // Only lines of reads begun after the start can say that this run is ready.
    std::uint64_t reads_after_ = 0;
};
