#include "core/server/steps/start_steps.h"

#include "core/app/log.h"
#include "core/app/run_in_background.h"
#include "core/server/cluster.h"
#include "core/server/readiness.h"

namespace {

QString cannot_start(const QString& problem) { return QStringLiteral("无法启动服务器：") + problem; }

}  // namespace

LaunchStep::LaunchStep(Clock& clock, ServerLauncher& launcher, LaunchSource source, bool attended)
    : Step(clock, ServerActivity::Starting), launcher_(launcher), source_(source), attended_(attended) {}

QString LaunchStep::cancel_line() const {
    return checking_cluster_ ? QStringLiteral("已取消启动") : QString();
}

void LaunchStep::refuse(const QString& problem, bool tell) {
    const QString message = cannot_start(problem);
    launcher_.launch_log()(message);
    if (tell) emit notice(Notice::error(message));
    fail_told(message);
}

void LaunchStep::run() {
    auto plan = launcher_.launch_plan(source_);
    if (const auto* problem = std::get_if<QString>(&plan)) {
        // Looked at before a restart's stop already; the fields may have changed meanwhile.
        const QString message = cannot_start(*problem);
        emit notice(Notice::error(message));
        fail_told(message);
        return;
    }
    if (launcher_.adopt_running_server()) {
        if (tell_found_running_) emit notice(Notice::warning(QStringLiteral("服务器已在运行中！")));
        succeed();
        return;
    }
    const ServerLaunch launch = std::get<ServerLaunch>(std::move(plan));
    if (launch.cluster_dir.isEmpty()) {
        start_process(launch);
        return;
    }
    // Every start of a server in a cluster passes here, whoever asked for it:
    // a share that went away or turned read-only would otherwise leave the
    // server running with travellers that vanish.
    checking_cluster_ = true;
    launcher_.launch_log()(QStringLiteral("正在检查集群文件夹：") + launch.cluster_dir);
    run_in_background(
        this, [folder = launch.cluster_dir] { return cluster_folder_problem(folder); },
        [this, launch](const std::optional<QString>& problem) {
            checking_cluster_ = false;
            if (!running()) return;
            if (problem) return refuse(*problem, true);
            // Someone may have started it meanwhile.
            if (launcher_.adopt_running_server())
                succeed();
            else
                start_process(launch);
        });
}

void LaunchStep::start_process(const ServerLaunch& launch) {
    // Looked at on every start, whoever asked for it: another program on a
    // port or a missing runtime would only make the server end at once.
    if (const auto problem = launcher_.machine_problem(launch)) return refuse(*problem, attended_);
    if (const auto error = launcher_.start_process(launch)) {
        const QString message = QStringLiteral("启动服务器失败：") + *error;
        launcher_.launch_log()(message);
        emit notice(Notice::error(message));
        fail_told(message);
        return;
    }
    succeed();
}

WaitReadyStep::WaitReadyStep(Clock& clock, ServerLauncher& launcher)
    : Step(clock, ServerActivity::None), launcher_(launcher) {}

void WaitReadyStep::run() {
    Readiness* readiness = launcher_.readiness();
    if (!readiness) return fail_told(QStringLiteral("服务器未在运行"));
    if (readiness->ready()) return succeed();
    connect(readiness, &Readiness::became_ready, this, [this] { succeed(); });
    connect(readiness, &Readiness::overdue, this, [this](std::chrono::minutes limit) {
        fail(QStringLiteral("服务器启动已超过 %1 分钟仍未就绪，请查看服务器日志").arg(limit.count()));
    });
}

// The end is logged as a crash or a stop; the start has nothing to add.
void WaitReadyStep::process_ended() { fail_told(QStringLiteral("服务器进程已退出")); }

std::unique_ptr<StepGroup> start_steps(Clock& clock, ServerLauncher& launcher, LaunchSource source,
                                       bool attended, bool tell_when_found_running) {
    auto launch = std::make_unique<LaunchStep>(clock, launcher, source, attended);
    if (tell_when_found_running) launch->tell_when_found_running();
    auto start = std::make_unique<StepGroup>(clock);
    start->then(std::move(launch)).then(std::make_unique<WaitReadyStep>(clock, launcher));
    return start;
}
