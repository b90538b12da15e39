#pragma once

#include <QObject>
#include <QTimer>

#include <optional>

#include "core/monitor/process_figures.h"

class OnlinePlayers;
class QLabel;
class ServerSupervisor;

// The server tab's status line: "状态: {state}", and while the server runs
// the players online, its uptime and its process's own figures, read every
// 2000 ms off the UI thread.
class ServerStatusLine : public QObject {
    Q_OBJECT
public:
    static constexpr int REFRESH_MS = 2000;

    // Becomes a child of `label`.
    ServerStatusLine(QLabel* label, ServerSupervisor& supervisor, OnlinePlayers& players);

private:
    void refresh();
    void show(const std::optional<ProcessSample>& sample);
    void show_text();

    QLabel* label_;
    ServerSupervisor& supervisor_;
    OnlinePlayers& players_;
    // The process's figures as last read, while it runs.
    QString figures_;
    QTimer timer_;
    bool sampling_ = false;
    std::optional<ProcessSample> previous_;
};
