#pragma once

#include <QObject>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

#include "platform/child_process.h"

struct AppContext;
class ServerTab;

// The life of the dedicated server: start with the server tab's current
// fields, watch, stop and restart. The tool holds one server process at a
// time, in `process_handle`.
class ServerControl : public QObject {
    Q_OBJECT
public:
    // Connects the tab's "启动", "停止" and "重启" buttons.
    ServerControl(AppContext& context, ServerTab& tab, QObject* parent = nullptr);

    // The launch command from the tab as it is now (the executable first).
    QStringList get_start_cmd() const;

    void start_server();
    void stop_server();
    void restart_server();

    // One watcher: looks at whatever process the slot holds now, logs its
    // end, or looks again later.
    void check_process();

    // The last process a start created; it stays after it has ended, until
    // the next successful start. Shared with a stop that waits off the UI
    // thread.
    std::shared_ptr<platform::ChildProcess> process_handle;

private:
    bool running();
    // Stops, then runs `next` whatever the outcome. A stop asked for while
    // another one waits runs after it, as the operator pressed it.
    void stop_then(std::function<void()> next);
    void finish_stop(platform::ChildProcess& process, const platform::ChildProcess::WaitResult& result);

    AppContext& context_;
    ServerTab& tab_;
    bool stop_waiting_ = false;
    std::deque<std::function<void()>> stops_after_this_one_;
};
