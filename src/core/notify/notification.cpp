#include "core/notify/notification.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

NotificationStyle notification_style(NotificationKind kind) {
    switch (kind) {
        case NotificationKind::ServerReady:
            return {QStringLiteral("服务器就绪"), 0x2ECC71, ConfigKey::NotifyServerReady};
        case NotificationKind::ServerStopped:
            return {QStringLiteral("服务器停止"), 0x95A5A6, ConfigKey::NotifyServerStopped};
        case NotificationKind::ServerCrashed:
            return {QStringLiteral("服务器崩溃"), 0xE74C3C, ConfigKey::NotifyServerCrashed};
        case NotificationKind::AutoRestart:
            return {QStringLiteral("自动重启"), 0xE67E22, ConfigKey::NotifyAutoRestart};
        case NotificationKind::UpdateDone:
            return {QStringLiteral("更新完成"), 0x3498DB, ConfigKey::NotifyUpdateDone};
        case NotificationKind::UpdateOrBackupFailed:
            return {QStringLiteral("更新或备份失败"), 0x992D22, ConfigKey::NotifyUpdateOrBackupFailed};
        case NotificationKind::RestartReminder:
            return {QStringLiteral("计划重启提醒"), 0xF1C40F, ConfigKey::NotifyRestartReminder};
        case NotificationKind::PlayerJoinedOrLeft:
            return {QStringLiteral("玩家上线/下线"), 0x9B59B6, ConfigKey::NotifyPlayers};
        case NotificationKind::Test:
            break;
    }
    return {QStringLiteral("测试消息"), 0x5865F2, std::nullopt};
}

QByteArray embed_body(const QString& server_name, NotificationKind kind, const QString& detail,
                      qint64 at_ms) {
    const NotificationStyle style = notification_style(kind);
    QJsonObject embed{
        {QStringLiteral("title"),
         server_name.isEmpty() ? style.event : server_name + QStringLiteral("：") + style.event},
        {QStringLiteral("color"), style.colour},
        {QStringLiteral("timestamp"),
         QDateTime::fromMSecsSinceEpoch(at_ms, QTimeZone::utc()).toString(Qt::ISODateWithMs)},
    };
    if (!detail.isEmpty()) embed.insert(QStringLiteral("description"), detail);
    const QJsonObject body{
        {QStringLiteral("embeds"), QJsonArray{embed}},
        {QStringLiteral("allowed_mentions"), QJsonObject{{QStringLiteral("parse"), QJsonArray{}}}},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}
