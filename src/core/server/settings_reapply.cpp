/*
 * Holds settings in pending_ from a save during a run until server_exited arrives, then hands them
 * all to one background job. The job only collects failures; logging and the reapplied signal wait
 * for its completion callback.
 */
#include "core/server/settings_reapply.h"

#include <QStringList>

#include "core/app/app_context.h"
#include "core/app/run_in_background.h"
#include "core/server/server_supervisor.h"

SettingsReapply::SettingsReapply(AppContext& context, ServerSupervisor& supervisor, QObject* parent)
    : QObject(parent), context_(context), supervisor_(supervisor) {
    connect(&supervisor_, &ServerSupervisor::server_exited, this, &SettingsReapply::on_server_exited);
}

bool SettingsReapply::server_running() const { return supervisor_.server_pid().has_value(); }

void SettingsReapply::saved(IniFileKind file, const IniValueMap& values) {
    // A second save of the same file replaces the first, so one write for each file follows, with
    // the newest values.
    if (server_running()) pending_[file] = values;
}

void SettingsReapply::on_server_exited() {
    if (pending_.empty()) return;
    struct Outcome {
        bool ok = true;
        QStringList failures;
    };
    // The exchange empties pending_ at once: a save made while the job runs belongs to the next
    // exit. Paths are copied, so the job does not reach into context_.
    run_in_background(
        this,
        [pending = std::exchange(pending_, {}), paths = context_.paths] {
            Outcome outcome;
            for (const auto& [file, values] : pending) {
                QStringList lines;
                // A log of the job's own: its lines are dropped, and only server_copy_error
                // decides the outcome.
                Log log;
                log.attach([&lines](const QString& line) { lines << line; });
                const IniSaveResult result = write_values_to_server_copy(file, values, paths, log);
                if (result.server_copy_error) {
                    outcome.ok = false;
                    outcome.failures << ini_file_name(file) + QStringLiteral("：") + *result.server_copy_error;
                }
            }
            return outcome;
        },
        [this](const Outcome& outcome) {
            if (outcome.ok) {
                context_.log(QStringLiteral("已将保存的设置重新写入服务器配置"));
            } else {
                for (const QString& failure : outcome.failures)
                    context_.log(QStringLiteral("无法将保存的设置重新写入服务器配置：") + failure);
            }
            emit reapplied();
        });
}
