/*
 * Turns the JSON list file into ServerListContents and back, and keeps a server's name in its own
 * folder as well. Reading is strict about the servers: one bad entry makes the whole list damaged,
 * and the first server alone stands in for it. It is lenient about the rest, where a bad value
 * just falls back to its default. The reader and server_list_bytes() must agree on the keys, so a
 * key changed in one has to change in the other.
 */
#include "core/servers/server_list_file.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "core/app/atomic_file.h"

const QString FIRST_SERVER_FOLDER = QStringLiteral(".");

namespace {

const QString NAME_FILE = QStringLiteral("utils/server_name.txt");
// A name file is one short line; anything longer is not one of ours.
constexpr qint64 NAME_FILE_LIMIT = 4096;

}  // namespace

QString default_server_name(int number) { return QStringLiteral("服务器 %1").arg(number); }

// Neither '/' nor '.' is in the set after "servers/", so "servers/a/b" and "servers/.." are both
// refused.
bool is_server_folder(const QString& folder) {
    static const QRegularExpression below(QStringLiteral("^servers/[A-Za-z0-9_-]+$"));
    return folder == FIRST_SERVER_FOLDER || below.match(folder).hasMatch();
}

// Trimming comes before the check: "A" with a line break after it is kept as "A", while a line
// break between two letters is refused. The two Unicode separators are named because they are not
// in the control category.
std::optional<QString> usable_server_name(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    for (const QChar c : trimmed)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return std::nullopt;
    return trimmed;
}

ServerListRead read_server_list(const QString& list_file) {
    ServerListRead read;
    // Contents are reset first, so that good entries read before a bad one do not stay beside the
    // fallback server.
    const auto first_alone = [&read] {
        read.contents = {};
        read.contents.servers.push_back({FIRST_SERVER_FOLDER, default_server_name(1)});
    };
    QFile file(list_file);
    if (!file.exists()) {
        first_alone();
        read.missing = true;
        return read;
    }
    const auto damaged = [&](const QString& why) {
        first_alone();
        read.damage = why;
        return read;
    };
    if (!file.open(QIODevice::ReadOnly)) return damaged(file.errorString());
    QJsonParseError error{};
    // At most 1 MiB is read; a list cut short there no longer parses and counts as damaged.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(1 << 20), &error);
    if (error.error != QJsonParseError::NoError) return damaged(error.errorString());
    if (!document.isObject() || !document.object().value(QStringLiteral("servers")).isArray())
        return damaged(QStringLiteral("不是服务器列表"));
    const QJsonObject root = document.object();
    QStringList seen;
    for (const QJsonValue& value : root.value(QStringLiteral("servers")).toArray()) {
        const QString folder = value.toObject().value(QStringLiteral("folder")).toString();
        const auto name = usable_server_name(value.toObject().value(QStringLiteral("name")).toString());
        // A folder listed twice would give two servers the same files. An entry that is not an
        // object yields an empty folder and fails here too.
        if (!is_server_folder(folder) || !name || seen.contains(folder))
            return damaged(QStringLiteral("服务器条目无效"));
        seen << folder;
        read.contents.servers.push_back({folder, *name});
    }
    // A window needs a server to show.
    if (read.contents.servers.empty()) return damaged(QStringLiteral("列表中没有服务器"));
    // Unusable or repeated folders are skipped without calling the file damaged. A folder that is
    // both listed and removed counts as listed.
    for (const QJsonValue& value : root.value(QStringLiteral("removed")).toArray()) {
        const QString folder = value.toString();
        if (is_server_folder(folder) && !seen.contains(folder) && !read.contents.removed_folders.contains(folder))
            read.contents.removed_folders << folder;
    }
    // A missing width or one that is not a number reads as 0, and a negative one is raised to 0,
    // which stands for never set.
    read.contents.list_width = std::max(0, root.value(QStringLiteral("list_width")).toInt());
    const QString selected = root.value(QStringLiteral("selected")).toString();
    // A selection that is not on the list is dropped, so selected_folder is either empty or the
    // folder of a listed server.
    if (seen.contains(selected)) read.contents.selected_folder = selected;
    read.contents.close_to_tray = root.value(QStringLiteral("close_to_tray")).toBool();
    return read;
}

QByteArray server_list_bytes(const ServerListContents& contents) {
    QJsonArray servers;
    for (const ServerListEntry& entry : contents.servers)
        servers.append(QJsonObject{{QStringLiteral("folder"), entry.folder}, {QStringLiteral("name"), entry.name}});
    QJsonObject root{{QStringLiteral("servers"), servers},
                     {QStringLiteral("removed"), QJsonArray::fromStringList(contents.removed_folders)}};
    // Values at their default are left out; read_server_list() gives the same defaults for absent
    // keys, so nothing is lost on the way back.
    if (contents.list_width > 0) root.insert(QStringLiteral("list_width"), contents.list_width);
    if (!contents.selected_folder.isEmpty()) root.insert(QStringLiteral("selected"), contents.selected_folder);
    if (contents.close_to_tray) root.insert(QStringLiteral("close_to_tray"), true);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<QString> read_kept_server_name(const QString& server_root) {
    QFile file(QDir(server_root).filePath(NAME_FILE));
    // The size is asked before opening. A missing file has size 0, passes that test and then fails
    // to open, which also means no name.
    if (file.size() > NAME_FILE_LIMIT || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    return usable_server_name(QString::fromUtf8(file.readAll()));
}

std::optional<QString> keep_server_name(const QString& server_root, const QString& name) {
    // The line break added here is trimmed off again by usable_server_name() on reading.
    return write_file_atomically(QDir(server_root).filePath(NAME_FILE), name.toUtf8() + '\n');
}
