/*
 * Holds one process, taken over or freshly started, and reports its end. Both adopt and start hand
 * the process to watch, whose exit callback queues on_exit on this object's thread; there the
 * process is let go before `ended` is emitted.
 */
#include "core/server/server_process.h"

#include <QDir>

#include "core/server/start_program.h"
#include "platform/child_process.h"

ServerProcess::ServerProcess(QString server_exe, QObject* parent)
    : QObject(parent), server_exe_(std::move(server_exe)) {}

// The watch thread posts to this object; it ends before it does.
ServerProcess::~ServerProcess() { watch_.reset(); }

std::optional<std::int64_t> ServerProcess::pid() const {
    if (!process_) return std::nullopt;
    return process_->id();
}

std::optional<std::int64_t> ServerProcess::adopt(const RunningPrograms& running) {
    if (process_) return std::nullopt;
    // Of several matching processes, the first that can still be opened is taken.
    for (const std::int64_t pid : running.ids_of(QDir::toNativeSeparators(server_exe_))) {
        auto opened = platform::ChildProcess::open(pid);
        if (!opened.process) continue;  // it ended meanwhile
        watch(std::move(opened.process));
        return pid;
    }
    return std::nullopt;
}

std::optional<QString> ServerProcess::start(const QStringList& command, const QString& working_dir) {
    auto started = start_program(command, working_dir);
    if (!started.process) return QString::fromStdString(started.error);
    watch(std::move(started.process));
    return std::nullopt;
}

void ServerProcess::watch(std::shared_ptr<platform::ChildProcess> process) {
    process_ = std::move(process);
    // The callback keeps its own copy of the serial: if a second watch raises serial_ from 1 to 2
    // while the first report is still queued, that report carries 1 and on_exit drops it.
    const std::uint64_t serial = ++serial_;
    watch_ = std::make_unique<platform::ExitWatch>(process_, [this, serial](int exit_code) {
        // Queued, because on_exit destroys the watch, which must not happen from inside the
        // watch's own callback.
        QMetaObject::invokeMethod(
            this, [this, serial, exit_code] { on_exit(serial, exit_code); }, Qt::QueuedConnection);
    });
}

void ServerProcess::on_exit(std::uint64_t serial, int exit_code) {
    if (serial != serial_ || !process_) return;
    watch_.reset();
    process_.reset();
    emit ended(exit_code);
}
