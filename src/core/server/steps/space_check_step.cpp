/*
 * Looks for room on the install's drive in the background, then turns the answer, back in the
 * step, into success or into a box, the `refused` callback and a failure.
 */
#include "core/server/steps/space_check_step.h"

#include <QDir>

#include "core/app/run_in_background.h"
#include "core/update/install_space.h"

SpaceCheckStep::SpaceCheckStep(const AppContext& context, bool attended, std::optional<qint64> build_bytes,
                               std::function<void()> refused)
    : Step(*context.clock, ServerActivity::Updating),
      context_(context),
      attended_(attended),
      build_bytes_(build_bytes),
      refused_(std::move(refused)) {}

void SpaceCheckStep::run() {
    if (in_onedrive_folder(context_.paths.server_dir, onedrive_folders_from_environment()))
        context_.log(QStringLiteral("服务器安装在 OneDrive 文件夹中，steamcmd 可能无法正常安装：%1")
                         .arg(QDir::toNativeSeparators(context_.paths.server_dir)));
    // The worker gets copies of the paths, size and probe, so it reads no member of a step that
    // may be gone by then.
    run_in_background(
        this,
        [paths = context_.paths, build_bytes = build_bytes_, probe = context_.free_space] {
            return install_space_refusal(paths, build_bytes, probe);
        },
        [this](const std::optional<QString>& refusal) {
            // A step that ended during the look ignores the late answer: no box, no `refused`.
            if (!running()) return;
            if (!refusal) {
                succeed();
                return;
            }
            if (attended_) emit notice(Notice::error(*refusal));
            if (refused_) refused_();
            fail(*refusal);
        });
}
