#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "core/monitor/system_usage.h"

struct SystemUsage {
    double cpu = 0.0;
    MemoryUsage memory;
};

// The system usage line: refreshed now and then again 2000 ms after each
// refresh has finished, for as long as the label lives. Sampling runs off the
// UI thread; a sample that fails leaves the line as it was and the chain goes on.
class SystemReadout : public QObject {
    Q_OBJECT
public:
    // Takes one sample; may throw. The default one reads the system's figures.
    using Sampler = std::function<SystemUsage()>;

    // Becomes a child of `system_info_label`.
    explicit SystemReadout(QLabel* system_info_label, Sampler sampler = {});

    void update_system_info();

    static constexpr int REFRESH_MS = 2000;

private:
    void show(const std::optional<SystemUsage>& usage);

    QLabel* label_;
    Sampler sampler_;
};

// Sets the size line once to the total size of the steamcmd folder, when that
// folder exists. The walk runs off the UI thread; the line appears when it is done.
void show_steamcmd_size(QLabel* steamcmd_size_label, const QString& steamcmd_path);
