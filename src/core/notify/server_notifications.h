#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "core/app/notice.h"
#include "core/notify/notification.h"
#include "core/notify/webhook_sender.h"

struct AppContext;
class ConfigStore;
class MaintenanceScheduler;
class OnlinePlayers;
class ServerOperations;
class ServerSupervisor;

// One server's news for its operator's Discord channel: each event whose
// switch is on in the configuration goes, as an embed, to the webhook address
// the configuration holds when it happens. No address: nothing is sent. An
// address that cannot be used is logged as a failure to send. Telling never
// waits for the network, so nothing the server does waits for it either.
class ServerNotifications : public QObject {
    Q_OBJECT
public:
    // `server_name` is read when an event happens (the operator may rename the server).
    ServerNotifications(AppContext& context, const ConfigStore& config, std::function<QString()> server_name,
                        QObject* parent = nullptr);

    // Listens to the server's parts for the events it tells of.
    void watch(ServerSupervisor& supervisor, ServerOperations& operations, MaintenanceScheduler& scheduler,
               OnlinePlayers& players);

    // Sends `kind` when its switch is on.
    void tell(NotificationKind kind, const QString& detail = {});

    // "发送测试消息" to the address in the configuration now, whatever the
    // switches say; `done` gets, on `context`, "测试消息已发送" or the reason.
    void send_test(QObject* context, std::function<void(const Notice&)> done);

    WebhookSender& sender() { return sender_; }

private:
    AppContext& context_;
    const ConfigStore& config_;
    std::function<QString()> server_name_;
    WebhookSender sender_;
};
