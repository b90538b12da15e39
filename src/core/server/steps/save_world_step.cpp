/*
 * Saves the world in a chain: the confirmation begins, its callback sends SaveWorld, and then the
 * watch waits for the save to show. Success comes only from the watch; a failed reply, the
 * deadline or the server's end fails the step.
 */
#include "core/server/steps/save_world_step.h"

#include "core/server/save_confirmation.h"

namespace {

const QString CANNOT_SAVE = QStringLiteral("无法通过 RCON 保存世界：");

}  // namespace

SaveWorldStep::SaveWorldStep(Clock& clock, const Log& log, RconClient& rcon, Target target,
                             std::chrono::milliseconds save_wait)
    : Step(clock, ServerActivity::Saving),
      log_(log),
      rcon_(rcon),
      target_(std::move(target)),
      save_wait_(save_wait) {}

// Defined here because the header only declares SaveConfirmation, and unique_ptr needs the whole
// type to delete it.
SaveWorldStep::~SaveWorldStep() = default;

void SaveWorldStep::run() {
    log_(QStringLiteral("正在保存世界..."));
    confirmation_ = std::make_unique<SaveConfirmation>(clock(), target_.log_file, target_.save_file);
    confirmation_->begin([this] {
        if (!running()) return;
        rcon_.set_target(target_.rcon);
        // A taken command is not yet a written save: the confirmation decides.
        rcon_.send(QStringLiteral("SaveWorld"), save_wait_, this, [this](const RconReply& reply) {
            // A good reply changes nothing, and a late failure is ignored once the step has ended.
            if (running() && !reply.ok()) fail(CANNOT_SAVE + reply.error);
        });
        confirmation_->watch([this] {
            if (!running()) return;
            log_(QStringLiteral("世界已保存"));
            succeed();
        });
    });
    // Counted from the start of the step, so the time begin() takes is part of it.
    after(save_wait_, [this] {
        fail(CANNOT_SAVE + QStringLiteral("%1 秒内未确认存档完成")
                               .arg(std::chrono::duration_cast<std::chrono::seconds>(save_wait_).count()));
    });
}

void SaveWorldStep::process_ended() { fail(CANNOT_SAVE + QStringLiteral("服务器已退出")); }
