#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/app/app_context.h"
#include "core/app/notice.h"
#include "core/server/steamcmd_lock.h"
#include "core/servers/server_list_file.h"

class Server;
class Task;

// The servers of one application folder, in the operator's order: the one
// that lies in the application folder itself and those below servers/, as
// utils/servers.json lists them. Made before the window, it has read the list
// (keeping a damaged file as servers.json.bak), added back the folders below
// servers/ that the list does not know, and made each server; it logs what
// it found once start_watching() is called.
//
// Each server has its own log: its lines wait until the window shows them
// (show_log). What the tool says of all of them goes to the tool's log,
// which reaches every server's.
class ServerList : public QObject {
    Q_OBJECT
public:
    explicit ServerList(AppContext& tool, QObject* parent = nullptr);
    ~ServerList() override;

    int size() const { return static_cast<int>(members_.size()); }
    Server& at(int index) const;
    // Its place on the list; -1 when it is not on it.
    int index_of(const Server& server) const;
    // The server whose own folder is `folder` ("." or "servers/<id>").
    Server* find_folder(const QString& folder) const;
    QString folder_of(const Server& server) const;

    // Logs what was found, then each server's own start-up, in list order.
    void start_watching();
    // `sink` takes the server's log from now on, after the lines it held.
    void show_log(const Server& server, Log::Sink sink);

    // "服务器 N": the lowest N from the list's size + 1 that no server is called.
    QString new_server_name() const;

    // A new server named `name` in a folder of its own with the default
    // settings and free ports, put at the end of the list. It is not
    // installed. Either the server or why there is none.
    struct Added {
        Server* server = nullptr;
        std::optional<Notice> notice;
    };
    Added add(const QString& name);
    // A new server with `from`'s settings as they stand now and its INI
    // working copies (not its install, saves or backups), named
    // "{name} 副本", with free ports.
    Added copy(const Server& from);
    std::optional<Notice> rename(Server& server, const QString& name);
    // Why `server` cannot be taken off the list now (it is not at rest, or it
    // is the last); nothing when it can.
    std::optional<Notice> removal_refusal(const Server& server) const;
    // Takes a stopped server off the list; none of its files is deleted and
    // its folder is not found again.
    std::optional<Notice> remove(Server& server);
    // Puts the server at `from` at `to`.
    void move(int from, int to);

    // "全部启动" of `servers`, stopped ones the window has asked about: one
    // after another (see start_in_turn() in all_servers.h). An earlier one still under way ends first.
    // `announce`, when given, logs each one as its turn comes (see start_in_turn() in all_servers.h).
    void start_in_turn(const std::vector<Server*>& servers,
                       std::function<QString(const Server&)> announce = {});
    // "启动 Quorvane 时自动启动服务器", once start_watching() has taken over
    // the servers found running: the stopped ones marked so start in turn, as
    // for "全部启动", each logged "正在自动启动服务器 {name}". Nobody is there
    // to be asked: one whose password could not be unsealed stays stopped,
    // which the log says.
    void start_marked();
    // "全部停止": every running server stops at once, saving first; no
    // further server of a "全部启动" starts.
    void stop_all();

    // How the window showed the list, kept for the next start.
    int list_width() const { return contents_.list_width; }
    QString selected_folder() const { return contents_.selected_folder; }
    // Written at once; a failure is only logged, as it costs no setting.
    void remember_view(int list_width, const Server* selected);

    // "关闭窗口时最小化到托盘": one setting for the application folder, kept
    // in the list file beside the window's other habits; written at once.
    bool close_to_tray() const { return contents_.close_to_tray; }
    void set_close_to_tray(bool on);

signals:
    void added(Server* server);
    // Before the server goes; its widgets go first.
    void about_to_remove(Server* server);
    void renamed(Server* server);
    void moved(int from, int to);
    void close_to_tray_changed(bool on);

private:
    struct Member;

    void read_list();
    void find_lost_folders();
    Server& make_server(const ServerListEntry& entry);
    std::optional<QString> start_problem(const Server& server) const;
    // Why the list could not be written; nothing when it was.
    std::optional<QString> write_list();
    std::optional<Notice> name_problem(const QString& name, const Server* renamed) const;
    QString new_folder() const;
    Added add_in_new_folder(const QString& name, const Server* settings_from);

    AppContext& tool_;
    // steamcmd of the application folder, shared by its servers: they go first.
    SteamcmdLock steamcmd_;
    QString list_file_;
    ServerListContents contents_;
    std::vector<std::unique_ptr<Member>> members_;
    // "全部启动" under way, and "全部停止"s under way.
    std::unique_ptr<Task> starting_;
    std::vector<std::unique_ptr<Task>> stopping_;
    // What start_watching() logs first.
    QStringList found_lines_;
};
