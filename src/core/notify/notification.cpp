/*
 * Builds the JSON that a Discord webhook takes for one event. The kind picks the wording, the
 * colour and the settings switch, while the server's name and the detail are escaped first and cut
 * afterwards, so the added backslashes count towards the limits. Nothing is sent or remembered
 * here; the result depends on the arguments alone.
 */
#include "core/notify/notification.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace {

// Characters Discord's Markdown gives a meaning wherever they stand.
constexpr QStringView MARKDOWN_MARKS = u"\\*_~`|<>[]()#-+@";

// At most `limit` UTF-16 units, ending in "…" when cut, never inside a pair.
QString cut_to(QString text, qsizetype limit) {
    if (text.size() <= limit) return text;
    // One unit is kept free for the "…". A high surrogate at the end of the kept part would lose
    // its partner, so it goes too: with a limit of 5 and a pair at indexes 3 and 4, three units
    // and the "…" remain.
    qsizetype keep = limit - 1;
    if (keep > 0 && text[keep - 1].isHighSurrogate()) --keep;
    text.truncate(keep);
    return text + u'…';
}

}  // namespace

QString discord_literal(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 4);
    // Only digits and spaces since the line began: a '.' now would make a numbered list.
    bool list_number = true;
    bool digit_seen = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // "12. x" becomes "12\. x", while "v1.2" keeps its dot because the 'v' has cleared
        // list_number. A dot with no digit before it starts no list and stays bare.
        const bool starts_list = c == u'.' && list_number && digit_seen;
        // "https://" is a bare link; "https\://" is none.
        const bool starts_link = c == u':' && i + 1 < text.size() && text[i + 1] == u'/';
        if (MARKDOWN_MARKS.contains(c) || starts_list || starts_link) out += u'\\';
        out += c;
        if (c == u'\n') {
            list_number = true;
            digit_seen = false;
        } else if (c >= u'0' && c <= u'9') {
            digit_seen = true;
        } else if (c != u' ') {
            list_number = false;
        }
    }
    return out;
}

// Each switch is a pointer to a member of ServerSettings, not a value: the caller applies it to
// the settings it holds at that moment.
NotificationStyle notification_style(NotificationKind kind) {
    switch (kind) {
        case NotificationKind::ServerReady:
            return {QStringLiteral("服务器就绪"), 0x2ECC71, &ServerSettings::notify_server_ready};
        case NotificationKind::ServerStopped:
            return {QStringLiteral("服务器停止"), 0x95A5A6, &ServerSettings::notify_server_stopped};
        case NotificationKind::ServerCrashed:
            return {QStringLiteral("服务器崩溃"), 0xE74C3C, &ServerSettings::notify_server_crashed};
        case NotificationKind::AutoRestart:
            return {QStringLiteral("自动重启"), 0xE67E22, &ServerSettings::notify_auto_restart};
        case NotificationKind::UpdateDone:
            return {QStringLiteral("更新完成"), 0x3498DB, &ServerSettings::notify_update_done};
        case NotificationKind::UpdateOrBackupFailed:
            return {QStringLiteral("更新或备份失败"), 0x992D22,
                    &ServerSettings::notify_update_or_backup_failed};
        case NotificationKind::RestartReminder:
            return {QStringLiteral("计划重启提醒"), 0xF1C40F, &ServerSettings::notify_restart_reminder};
        case NotificationKind::PlayerJoinedOrLeft:
            return {QStringLiteral("玩家上线/下线"), 0x9B59B6, &ServerSettings::notify_players};
        case NotificationKind::Test:
            break;
    }
    // The null switch marks a kind that no setting can turn off.
    return {QStringLiteral("测试消息"), 0x5865F2, nullptr};
}

QByteArray embed_body(const QString& server_name, NotificationKind kind, const QString& detail,
                      qint64 at_ms) {
    const NotificationStyle style = notification_style(kind);
    // Only the name is cut, so the event stays whole at the end of the title. For "服务器崩溃", 5 units
    // long, the name gets 256 - 1 - 5 = 250 units, the 1 being the colon.
    QJsonObject embed{
        {QStringLiteral("title"), server_name.isEmpty() ? style.event
                                                        : cut_to(discord_literal(server_name),
                                                                 EMBED_TITLE_LIMIT - 1 - style.event.size()) +
                                                              QStringLiteral("：") + style.event},
        {QStringLiteral("color"), style.colour},
        {QStringLiteral("timestamp"),
         QDateTime::fromMSecsSinceEpoch(at_ms, QTimeZone::utc()).toString(Qt::ISODateWithMs)},
    };
    // An empty detail leaves the key out instead of sending an empty description.
    if (!detail.isEmpty())
        embed.insert(QStringLiteral("description"), cut_to(discord_literal(detail), EMBED_DESCRIPTION_LIMIT));
    // Discord parses mentions by default, so the empty `parse` list has to be sent to turn that
    // off.
    const QJsonObject body{
        {QStringLiteral("embeds"), QJsonArray{embed}},
        {QStringLiteral("allowed_mentions"), QJsonObject{{QStringLiteral("parse"), QJsonArray{}}}},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}
