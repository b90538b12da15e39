#pragma once

#include <QByteArray>
#include <QString>

#include "core/config/server_settings.h"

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
    bool ServerSettings::*switch_on = nullptr;
};
NotificationStyle notification_style(NotificationKind kind);

// The JSON body of a Discord webhook post: one embed titled
// "{server}：{event}", `detail` as its text (may be empty), the kind's colour
// and the time (`at_ms`, UTC) as an ISO 8601 timestamp. The server's name and
// `detail` are plain text (they carry players' names, file names, the
// operator's words): Discord shows them as written, cut to its limits.
// Mentions are parsed in none of it: a player's name "@everyone" pings nobody.
QByteArray embed_body(const QString& server_name, NotificationKind kind, const QString& detail, qint64 at_ms);

// `text` with everything Discord's Markdown would act on escaped by a
// backslash: emphasis, code, spoilers, quotes, headings, lists, masked and
// bare links, mentions, and the backslash itself. Discord shows the result
// as `text` reads.
QString discord_literal(const QString& text);

// Discord refuses an embed whose title or description is longer than these.
inline constexpr qsizetype EMBED_TITLE_LIMIT = 256;
inline constexpr qsizetype EMBED_DESCRIPTION_LIMIT = 4096;
