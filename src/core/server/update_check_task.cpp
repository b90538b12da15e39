/*
 * Runs one update check: control goes from the turn's callback to a worker and back to the task,
 * which keeps the result before it reports success.
 */
#include "core/server/update_check_task.h"

#include <QDir>

#include "core/app/run_in_background.h"
#include "core/server/steamcmd_lock.h"

UpdateCheckTask::UpdateCheckTask(const AppContext& context, ServerSteamcmd& steamcmd,
                                 std::shared_ptr<SteamcmdTurn> turn)
    : Task(*context.clock), context_(context), steamcmd_(steamcmd), turn_(std::move(turn)) {}

// The worker may outlive the task; its lambda shares ownership of the flag, so it can still read
// what is set here.
UpdateCheckTask::~UpdateCheckTask() { cancel_->store(true); }

void UpdateCheckTask::run() {
    steamcmd_.run_in_turn(turn_, QDir::toNativeSeparators(context_.paths.steamcmd_exe), context_.log, this,
                          [this] {
                              context_.log(QStringLiteral("正在检查更新..."));
                              run_in_background(
                                  this,
                                  [paths = context_.paths, cancel = cancel_] {
                                      return ::check_for_update(paths, UPDATE_CHECK_TIME_LIMIT, cancel.get());
                                  },
                                  [this](const UpdateCheckResult& result) {
                                      result_ = result;
                                      // Our share of the turn goes before succeed(), so whoever
                                      // acts on the task's end does not find it still held here.
                                      turn_.reset();
                                      succeed();
                                  });
                          });
}
