/*
 * Fetches steamcmd unless its program file is there already, and turns the download's signals into
 * log lines, progress and the step's end. The download object belongs to the step, so dropping it
 * is how a server's end or an abandoned operation stops the fetch. The handlers for progress and
 * for the finish look at running() first, so a late signal changes nothing.
 */
#include "core/server/steps/fetch_steamcmd_step.h"

#include <QFileInfo>

#include <algorithm>

#include "core/app/notice.h"
#include "core/monitor/format_size.h"

FetchSteamcmdStep::FetchSteamcmdStep(Clock& clock, const Log& log, Source source)
    : Step(clock, ServerActivity::Updating), log_(log), source_(std::move(source)) {}

FetchSteamcmdStep::~FetchSteamcmdStep() = default;

void FetchSteamcmdStep::run() {
    if (QFileInfo::exists(source_.steamcmd_exe)) {
        succeed();
        return;
    }
    log_(QStringLiteral("正在下载 steamcmd：") + source_.url);
    emit progress(QStringLiteral("正在下载 steamcmd"), -1);
    download_ = std::make_unique<SteamcmdDownload>(source_.url, source_.steamcmd_dir, source_.limits);
    connect(download_.get(), &SteamcmdDownload::progress, this, &FetchSteamcmdStep::show_progress);
    connect(download_.get(), &SteamcmdDownload::unpacking, this, [this] {
        log_(QStringLiteral("正在解压 steamcmd"));
        emit progress(QStringLiteral("正在解压 steamcmd"), -1);
    });
    connect(download_.get(), &SteamcmdDownload::finished, this, &FetchSteamcmdStep::on_finished);
    download_->start();
}

// The download reports a few times a second at most; the bar changes only
// when the figure it shows does.
void FetchSteamcmdStep::show_progress(qint64 received, qint64 total) {
    if (!running()) return;
    // Without a known total there is no percentage: the text shows the size received, and -1
    // stands in for the figure.
    if (total <= 0) {
        emit progress(QStringLiteral("正在下载 steamcmd %1").arg(format_size(static_cast<std::uint64_t>(received))), -1);
        return;
    }
    // 50 of 200 bytes gives 25; the clamp holds the figure at 100 should more arrive than was
    // announced.
    const int percent = static_cast<int>(std::clamp<qint64>(received * 100 / total, 0, 100));
    // `shown_percent_` starts at -1, so the first 0% is still shown.
    if (percent == shown_percent_) return;
    shown_percent_ = percent;
    emit progress(QStringLiteral("正在下载 steamcmd %1%").arg(percent), percent);
}

void FetchSteamcmdStep::on_finished(const QString& failure) {
    if (!running()) return;
    emit progress(QString(), -1);
    if (failure.isEmpty()) {
        log_(QStringLiteral("steamcmd 下载完成"));
        succeed();
        return;
    }
    const QString line = QStringLiteral("下载 steamcmd 失败：") + failure;
    log_(line);
    emit notice(Notice::error(line));
    fail(failure);
}

// The server's end fails the update, as it does while the update waits for its
// turn; the download goes with it.
void FetchSteamcmdStep::process_ended() {
    // Dropped before the base class ends the step, so that no signal of the download reaches a
    // step that is over.
    download_.reset();
    if (running()) emit progress(QString(), -1);
    Step::process_ended();
}

void FetchSteamcmdStep::abandon() {
    download_.reset();
    Step::abandon();
}
