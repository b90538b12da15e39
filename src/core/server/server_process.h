#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

#include "core/server/running_programs.h"

namespace platform {
class ChildProcess;
class ExitWatch;
}  // namespace platform

// The dedicated server's process of one folder, and the watch on its end: a
// thread that sleeps on the process, so its end is noticed when it happens.
// The process outlives this object: destroying it lets go without stopping it.
class ServerProcess : public QObject {
    Q_OBJECT
public:
    explicit ServerProcess(QString server_exe, QObject* parent = nullptr);
    ~ServerProcess() override;

    bool running() const { return process_ != nullptr; }
    std::optional<std::int64_t> pid() const;
    const std::shared_ptr<platform::ChildProcess>& handle() const { return process_; }

    // Takes over a running server started from this folder's executable, by
    // whomever; its id when there was one. `running` may have found it already.
    std::optional<std::int64_t> adopt(const RunningPrograms& running = RunningPrograms());
    // Starts `command` in `working_dir`; the reason when it could not.
    std::optional<QString> start(const QStringList& command, const QString& working_dir);

signals:
    // The process has ended; `running()` is false by now.
    void ended(int exit_code);

private:
    void watch(std::shared_ptr<platform::ChildProcess> process);
    void on_exit(std::uint64_t serial, int exit_code);

    QString server_exe_;
    std::shared_ptr<platform::ChildProcess> process_;
    std::unique_ptr<platform::ExitWatch> watch_;
    // Tells an exit report of an earlier process from one of the current one.
    std::uint64_t serial_ = 0;
};
