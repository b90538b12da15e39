/*
 * Loading ends with whichever comes first, a ready line in the log or an answer from the console.
 * Both paths check ready_ before become_ready(), so the signal goes out at most once. Calls timed
 * on the clock drive the probes and the overdue notice. While a stop has taken the console, its
 * answers do not count, but the log still does.
 */
#include "core/server/readiness.h"

#include <algorithm>

#include "core/app/clock.h"
#include "core/server/server_log.h"

// With 7 reads begun by now, lines of read 7 are ignored and those of read 8 count.
Readiness::Readiness(Clock& clock, ServerLogFollower& log, Console console)
    : clock_(clock), console_(std::move(console)), reads_after_(log.reads_begun()) {
    connect(&log, &ServerLogFollower::lines_added, this, &Readiness::on_log_lines);
}

Readiness::Readiness(Clock& clock, ServerLogFollower& log, Console console, qint64 started_ms,
                     std::chrono::minutes limit, QObject* parent)
    : Readiness(clock, log, std::move(console)) {
    setParent(parent);
    started_ms_ = started_ms;
    clock_.call_after(FIRST_PROBE, this, [this] { probe(); });
    clock_.call_after(limit, this, [this, limit] {
        if (!ready_) emit overdue(limit);
    });
}

std::unique_ptr<Readiness> Readiness::already_ready(Clock& clock, ServerLogFollower& log, RconClient& rcon) {
    std::unique_ptr<Readiness> readiness(new Readiness(clock, log, Console{rcon, {}, {}}));
    // Set without a signal; this constructor schedules neither probes nor the overdue check.
    readiness->ready_ = true;
    return readiness;
}

void Readiness::console_answered() {
    if (!ready_ && !(console_.taken && console_.taken())) become_ready();
}

void Readiness::on_log_lines(const ServerLogLines& added) {
    if (ready_ || !added.fresh || added.read <= reads_after_) return;
    if (std::any_of(added.lines.begin(), added.lines.end(), is_ready_line)) become_ready();
}

void Readiness::probe() {
    if (ready_ || console_.target.password.isEmpty()) return;  // no console to ask: the log alone tells
    if (console_.taken && console_.taken()) {
        clock_.call_after(PROBE, this, [this] { probe(); });
        return;
    }
    console_.rcon.set_target(console_.target);
    // Any answer will do; it reaches console_answered() through the supervisor.
    console_.rcon.send(QStringLiteral("ListPlayers"), PROBE, this, [this](const RconReply&) {
        // The next question is timed from this one's reply, so probes do not pile up.
        if (!ready_) clock_.call_after(PROBE, this, [this] { probe(); });
    });
}

void Readiness::become_ready() {
    ready_ = true;
    // A clock set back during the load gives 0, not a negative time.
    emit became_ready(started_ms_ ? std::max<qint64>(0, clock_.now_ms() - *started_ms_) : 0);
}
