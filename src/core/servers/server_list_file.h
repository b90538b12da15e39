#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The servers of an application folder as utils/servers.json keeps them: in
// the operator's order, each by its folder (relative to the application
// folder: "." for the server that lies in it, "servers/<id>" for the others)
// and its name; the folders of servers taken off the list, so that they are
// not found again; and how the window showed the list last.
struct ServerListEntry {
    QString folder;
    QString name;

    friend bool operator==(const ServerListEntry&, const ServerListEntry&) = default;
};

struct ServerListContents {
    std::vector<ServerListEntry> servers;
    QStringList removed_folders;
    // The list's width in the window, in pixels; 0 when never set.
    int list_width = 0;
    // The folder of the server selected when the window closed.
    QString selected_folder;
    bool close_to_tray = false;

    friend bool operator==(const ServerListContents&, const ServerListContents&) = default;
};

// The folder of the server that lies in the application folder itself.
extern const QString FIRST_SERVER_FOLDER;
// The name a server has when nothing names it: "服务器 1" for the first.
QString default_server_name(int number);

// Whether `folder` may name a server's folder: "." or "servers/" and one
// plain name (letters, digits, '-', '_'), so that a hand-edited list never
// leads outside the application folder.
bool is_server_folder(const QString& folder);

// A name that can stand on the list: trimmed, not empty, one line. Nothing
// when `name` cannot; otherwise the name as it will be kept.
std::optional<QString> usable_server_name(const QString& name);

// What reading the list file found.
struct ServerListRead {
    ServerListContents contents;
    // No file: the first server alone, as before there was a list.
    bool missing = false;
    // Why the file could not be used (set when it exists but is not a list);
    // the contents are then the first server alone.
    QString damage;
};
ServerListRead read_server_list(const QString& list_file);

QByteArray server_list_bytes(const ServerListContents& contents);

// A server's name as kept in its own folder (utils/server_name.txt), so a
// lost list does not lose it; nothing when there is none.
std::optional<QString> read_kept_server_name(const QString& server_root);
std::optional<QString> keep_server_name(const QString& server_root, const QString& name);
