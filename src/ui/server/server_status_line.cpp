#include "ui/server/server_status_line.h"

#include <QDateTime>
#include <QLabel>

#include "core/app/run_in_background.h"
#include "core/server/server_supervisor.h"
#include "platform/process_usage.h"

ServerStatusLine::ServerStatusLine(QLabel* label, ServerSupervisor& supervisor)
    : QObject(label), label_(label), supervisor_(supervisor) {
    timer_.setInterval(REFRESH_MS);
    connect(&timer_, &QTimer::timeout, this, &ServerStatusLine::refresh);
    connect(&supervisor_, &ServerSupervisor::state_changed, this, &ServerStatusLine::refresh);
    refresh();
}

void ServerStatusLine::refresh() {
    const auto pid = supervisor_.server_pid();
    const bool running = supervisor_.state() == ServerState::Running && pid;
    if (!running) {
        timer_.stop();
        previous_.reset();
        show(std::nullopt);
        return;
    }
    if (!timer_.isActive()) timer_.start();
    if (sampling_) return;
    sampling_ = true;
    run_in_background(
        this, [pid = *pid] { return sample_process(pid); },
        [this, pid = *pid](const std::optional<ProcessSample>& sample) {
            sampling_ = false;
            // The server may have ended or changed while the reading was taken.
            if (supervisor_.server_pid() != pid || supervisor_.state() != ServerState::Running) {
                refresh();
                return;
            }
            show(sample);
        });
}

void ServerStatusLine::show(const std::optional<ProcessSample>& sample) {
    QString text = QStringLiteral("状态: ") + server_state_text(supervisor_.state());
    if (sample) {
        const double cpu = process_cpu_percent(previous_, *sample, platform::processor_count());
        text += QStringLiteral("  ") + process_figures_text(*sample, cpu, QDateTime::currentMSecsSinceEpoch());
        previous_ = sample;
    }
    label_->setText(text);
}
