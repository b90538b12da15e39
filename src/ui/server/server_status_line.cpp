/*
 * Keeps one label in step with the server's state, players and process figures. The timer and
 * state changes go through `refresh`, which samples the process in the background and hands the
 * reading to `show`; a change of players only redraws the text with the figures already held.
 */
#include "ui/server/server_status_line.h"

#include <QDateTime>
#include <QLabel>

#include "core/app/run_in_background.h"
#include "core/server/online_players.h"
#include "core/server/server_supervisor.h"
#include "platform/process_usage.h"

ServerStatusLine::ServerStatusLine(QLabel* label, ServerSupervisor& supervisor, OnlinePlayers& players)
    : QObject(label), label_(label), supervisor_(supervisor), players_(players) {
    connect(&players_, &OnlinePlayers::changed, this, &ServerStatusLine::show_text);
    timer_.setInterval(REFRESH_MS);
    connect(&timer_, &QTimer::timeout, this, &ServerStatusLine::refresh);
    connect(&supervisor_, &ServerSupervisor::state_changed, this, &ServerStatusLine::refresh);
    refresh();
}

namespace {

// A loading server's process has figures too; its players come once it is ready.
bool shows_figures(ServerState state) { return state == ServerState::Running || state == ServerState::Loading; }

}  // namespace

void ServerStatusLine::refresh() {
    const auto pid = supervisor_.server_pid();
    const bool running = shows_figures(supervisor_.state()) && pid;
    if (!running) {
        timer_.stop();
        // The next run's first CPU figure must not be worked out against this run's last reading.
        previous_.reset();
        show(std::nullopt);
        return;
    }
    if (!timer_.isActive()) timer_.start();
    // One reading at a time: if one takes 5 s, the ticks at 2 s and 4 s end here.
    if (sampling_) return;
    sampling_ = true;
    run_in_background(
        this, [pid = *pid] { return sample_process(pid); },
        [this, pid = *pid](const std::optional<ProcessSample>& sample) {
            // Cleared first, or the `refresh` below would stop at its `sampling_` check and take
            // no reading of a new process.
            sampling_ = false;
            // The server may have ended or changed while the reading was taken.
            if (supervisor_.server_pid() != pid || !shows_figures(supervisor_.state())) {
                refresh();
                return;
            }
            show(sample);
        });
}

void ServerStatusLine::show(const std::optional<ProcessSample>& sample) {
    figures_.clear();
    // An empty reading blanks the figures but keeps `previous_`, so the next good one is compared
    // across the gap.
    if (sample) {
        const double cpu = process_cpu_percent(previous_, *sample, platform::processor_count());
        figures_ = process_figures_text(*sample, cpu, QDateTime::currentMSecsSinceEpoch());
        previous_ = sample;
    }
    show_text();
}

void ServerStatusLine::show_text() {
    const ServerState state = supervisor_.state();
    QString text = QStringLiteral("状态: ") + server_state_text(state);
    // Checked here too, since a change of players arrives without passing through `refresh`.
    if (shows_figures(state) && supervisor_.server_pid()) {
        if (state == ServerState::Running) text += QStringLiteral("  ") + players_.text();
        if (!figures_.isEmpty()) text += QStringLiteral("  ") + figures_;
    }
    label_->setText(text);
}
