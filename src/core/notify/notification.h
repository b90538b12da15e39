#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "core/config/config_table.h"

// What a server's notification tells of. Each kind has its switch in
// config.json, its words in the message's title and its colour.
enum class NotificationKind {
    ServerReady,
    ServerStopped,
    ServerCrashed,
    AutoRestart,
    UpdateDone,
    UpdateOrBackupFailed,
    RestartReminder,
    PlayerJoinedOrLeft,
    // "发送测试消息": sent whatever the switches say.
    Test,
};

struct NotificationStyle {
    QString event;  // "服务器崩溃", as on the check box
    int colour;     // 0xRRGGBB
    // The switch that lets it be sent; none for the test.
    std::optional<ConfigKey> switch_key;
};
NotificationStyle notification_style(NotificationKind kind);

// The JSON body of a Discord webhook post: one embed titled
// "{server}：{event}", `detail` as its text (may be empty), the kind's colour
// and the time (`at_ms`, UTC) as an ISO 8601 timestamp. Mentions are parsed
// in none of it: a player's name "@everyone" pings nobody.
QByteArray embed_body(const QString& server_name, NotificationKind kind, const QString& detail, qint64 at_ms);
