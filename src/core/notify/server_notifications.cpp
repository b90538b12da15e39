/*
 * Carries one server's events to its Discord webhook. watch() turns the signals of the server's
 * parts into calls of tell(), which checks the kind's switch and the address, builds the body and
 * hands it to the sender's queue. Settings, name and time are read at each event, so a change
 * applies from the next event on. send_test() takes the same way without asking a switch, and
 * reports to its caller instead of the log.
 */
#include "core/notify/server_notifications.h"

#include "core/app/app_context.h"
#include "core/config/config_store.h"
#include "core/maintenance/maintenance_scheduler.h"
#include "core/config/webhook_address.h"
#include "core/server/online_players.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"

// `context` and `config` are kept as references and must outlive this object, and the context's
// clock must already be set, as it is dereferenced here. The sender is both a member and a child:
// members are destroyed before the QObject base, so it has left the list of children by then and
// is not deleted twice.
ServerNotifications::ServerNotifications(AppContext& context, const ConfigStore& config,
                                         std::function<QString()> server_name, QObject* parent)
    : QObject(parent),
      context_(context),
      config_(config),
      server_name_(std::move(server_name)),
      sender_(*context.clock, context.log, this) {}

// Call it once for the same parts: a second call would connect them again and tell each event
// twice. With `this` as the receiver, the connections end when this object does, so no lambda runs
// on a dead one.
void ServerNotifications::watch(ServerSupervisor& supervisor, ServerOperations& operations,
                                MaintenanceScheduler& scheduler, OnlinePlayers& players) {
    connect(&supervisor, &ServerSupervisor::became_ready, this,
            [this] { tell(NotificationKind::ServerReady); });
    connect(&supervisor, &ServerSupervisor::stopped, this, [this] { tell(NotificationKind::ServerStopped); });
    connect(&supervisor, &ServerSupervisor::crashed, this, [this](const QString& exit_code) {
        tell(NotificationKind::ServerCrashed, QStringLiteral("退出代码: %1").arg(exit_code));
    });
    connect(&supervisor, &ServerSupervisor::restarting_after_crash, this,
            [this] { tell(NotificationKind::AutoRestart, QStringLiteral("崩溃后自动重启")); });
    // Shares its kind, and so its switch, with the restart after a crash; only the detail tells
    // the two apart.
    connect(&scheduler, &MaintenanceScheduler::restarting, this,
            [this] { tell(NotificationKind::AutoRestart, QStringLiteral("计划重启")); });
    connect(&scheduler, &MaintenanceScheduler::reminder_sent, this,
            [this](const QString& text) { tell(NotificationKind::RestartReminder, text); });
    // One signal brings both outcomes, but each has its own kind and switch. It carries no reason,
    // so the failure text points to the log.
    connect(&operations, &ServerOperations::update_finished, this, [this](bool updated) {
        if (updated)
            tell(NotificationKind::UpdateDone);
        else
            tell(NotificationKind::UpdateOrBackupFailed, QStringLiteral("更新失败，详情见日志"));
    });
    connect(&operations, &ServerOperations::backup_failed, this,
            [this](const QString& reason) { tell(NotificationKind::UpdateOrBackupFailed, reason); });
    connect(&players, &OnlinePlayers::player_joined, this, [this](const QString& name) {
        tell(NotificationKind::PlayerJoinedOrLeft, QStringLiteral("玩家上线：") + shown_player_name(name));
    });
    connect(&players, &OnlinePlayers::player_left, this, [this](const QString& name) {
        tell(NotificationKind::PlayerJoinedOrLeft, QStringLiteral("玩家下线：") + shown_player_name(name));
    });
}

void ServerNotifications::tell(NotificationKind kind, const QString& detail) {
    const NotificationStyle style = notification_style(kind);
    const ServerSettings& settings = config_.settings();
    // A null switch passes. Otherwise the member pointer picks this kind's bool out of the current
    // settings.
    if (style.switch_on && !(settings.*style.switch_on)) return;
    const QString& address = settings.notify_webhook_url;
    // Tested before the address is checked: having none is a choice and stays silent, while an
    // unusable one is logged.
    if (address.isEmpty()) return;
    if (!webhook_address_ok(address)) {
        // A hand-edited file: logged as any failure to send, once an hour at most.
        sender_.log_failure(QString::fromUtf16(INVALID_WEBHOOK_ADDRESS));
        return;
    }
    sender_.post(address, embed_body(server_name_(), kind, detail, context_.clock->now_ms()));
}

void ServerNotifications::send_test(QObject* context, std::function<void(const Notice&)> done) {
    const QString address = config_.settings().notify_webhook_url;
    if (!webhook_address_ok(address)) {
        // Here `done` runs before send_test() returns; with a usable address it runs later, from
        // the event loop. Callers must cope with both.
        done(Notice::warning(QString::fromUtf16(INVALID_WEBHOOK_ADDRESS)));
        return;
    }
    const QByteArray body =
        embed_body(server_name_(), NotificationKind::Test, QStringLiteral("Quorvane 的通知会发送到这里"),
                   context_.clock->now_ms());
    // The sender tells nobody when `context` is gone by the time the outcome is known.
    sender_.post(address, body, context, [done = std::move(done)](const QString& failure) {
        done(failure.isEmpty() ? Notice::information(QStringLiteral("提示"), QStringLiteral("测试消息已发送"))
                               : Notice::warning(QStringLiteral("测试消息发送失败：") + failure));
    });
}
