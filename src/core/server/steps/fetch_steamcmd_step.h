#pragma once

#include <QString>

#include <memory>

#include "core/app/log.h"
#include "core/server/operation/step.h"
#include "core/update/steamcmd_download.h"

// Downloads steamcmd into the application folder's steamcmd folder before an
// update that the operator agreed to fetch it for, with its progress on the
// bar. Its outcome is logged and a failure told in a box here ("下载
// steamcmd 失败：…"): the operation that runs it ends on a failure without
// saying it again. A steamcmd.exe that is there by the time it runs (another
// server of the folder fetched it) is used as it is. Destroyed while it
// runs, it cancels the download, which leaves nothing behind.
class FetchSteamcmdStep : public Step {
    Q_OBJECT
public:
    struct Source {
        QString url;  // as config.json has it; a wrong one is the failure's reason
        QString steamcmd_dir;
        QString steamcmd_exe;
        SteamcmdDownloadLimits limits;
    };

    FetchSteamcmdStep(Clock& clock, const Log& log, Source source);
    ~FetchSteamcmdStep() override;

    void process_ended() override;
    void abandon() override;

protected:
    void run() override;

private:
    void show_progress(qint64 received, qint64 total);
    void on_finished(const QString& failure);

    const Log& log_;
    Source source_;
    std::unique_ptr<SteamcmdDownload> download_;
    int shown_percent_ = -1;
};
