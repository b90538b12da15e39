/*
 * Keeps the tool's servers in order, each in a Member with its folder and log buffer, and saves
 * that order with the view settings in a list file. Construction reads the file, then adds server
 * folders it does not mention; lines about this wait in found_lines_ until start_watching. Servers
 * from the file, from a found folder or newly added all pass through make_server, which gives them
 * paths, a log and a port check before starting. Changes to the list are made in memory and then
 * written by write_list from members_. Starting and stopping several servers is left to tasks held
 * here until they end.
 */
#include "core/servers/server_list.h"

#include "core/ini/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "core/app/atomic_file.h"
#include "core/servers/all_servers.h"
#include "core/config/config_store.h"
#include "core/server/running_programs.h"
#include "core/servers/server.h"
#include "core/server/server_operations.h"
#include "core/server/server_ports.h"
#include "core/server/server_supervisor.h"

namespace {

const QString LIST_FILE = QStringLiteral("utils/servers.json");
// The first server lives in the application folder itself; added ones get a numbered folder below
// this one, from servers/2 on.
const QString SERVERS_FOLDER = QStringLiteral("servers");
// Lines a server's log holds until the window shows it: the start-up's few,
// with room for a server that is never selected.
constexpr int HELD_LINES_LIMIT = 2000;

// A port that could not be read counts as none.
ServerPorts configured_ports(const ConfigStore& config) {
    const ServerSettings& settings = config.settings();
    return {settings.port.value_or(0), settings.query_port.value_or(0), settings.rcon_port.value_or(0)};
}

}  // namespace

// A server on the list and the log it writes to until the window shows it.
struct ServerList::Member {
    QString folder;
    AppContext outer;
    Log::Sink sink;
    QStringList held;
    // Declared last so that it is destroyed first: the server's parts may still log as they go,
    // and those lines pass through `outer` into `sink` or `held`.
    std::unique_ptr<Server> server;

    void log(const QString& line) {
        if (sink) {
            sink(line);
            return;
        }
        // At the limit the oldest line gives way, so the latest 2000 are kept.
        if (held.size() >= HELD_LINES_LIMIT) held.removeFirst();
        held << line;
    }
};

ServerList::ServerList(AppContext& tool, QObject* parent)
    : QObject(parent), tool_(tool), list_file_(QDir(tool.paths.app_dir).filePath(LIST_FILE)) {
    // The list comes first: find_lost_folders recognises a lost folder by its absence from the
    // members and removed folders read here. Both run before the log is attached, so they collect
    // their lines in found_lines_.
    read_list();
    find_lost_folders();
    // What the tool says of all its servers, each of them shows.
    tool_.log.attach([this](const QString& line) {
        for (const auto& member : members_) member->log(line);
    });
}

ServerList::~ServerList() {
    // The attached function captures this list, while the tool's log belongs to the caller and may
    // be used after the list has gone.
    tool_.log.attach({});
    // The servers' parts log as they go; nothing shows them any more.
    for (const auto& member : members_) member->sink = {};
}

// The index is not checked; it must lie between 0 and size() - 1.
Server& ServerList::at(int index) const { return *members_.at(static_cast<std::size_t>(index))->server; }

// Compares addresses, not names or folders; -1 means that the server is not on this list, which
// the callers use to ignore it.
int ServerList::index_of(const Server& server) const {
    for (std::size_t i = 0; i < members_.size(); ++i)
        if (members_[i]->server.get() == &server) return static_cast<int>(i);
    return -1;
}

Server* ServerList::find_folder(const QString& folder) const {
    for (const auto& member : members_)
        if (member->folder == folder) return member->server.get();
    return nullptr;
}

QString ServerList::folder_of(const Server& server) const {
    const int index = index_of(server);
    return index < 0 ? QString() : members_[static_cast<std::size_t>(index)]->folder;
}

void ServerList::read_list() {
    ServerListRead read = read_server_list(list_file_);
    contents_ = read.contents;
    if (!read.damage.isEmpty()) {
        // Kept whole beside, as config.json's is; the folders are found again below.
        const QString backup = list_file_ + QStringLiteral(".bak");
        // QFile::copy does not overwrite an existing file, so an older backup has to go first.
        QFile::remove(backup);
        QFile::copy(list_file_, backup);
        found_lines_ << QStringLiteral("无法读取服务器列表，已另存为 servers.json.bak：%1").arg(read.damage);
    }
    // Whatever entries could be read become servers even when the file was damaged.
    for (const ServerListEntry& entry : contents_.servers) make_server(entry);
    contents_.servers.clear();  // the members hold them from here on
}

// A folder below servers/ that the list does not know holds a server that a
// lost or damaged list dropped: it comes back under the name kept in it.
void ServerList::find_lost_folders() {
    const QDir servers(QDir(tool_.paths.app_dir).filePath(SERVERS_FOLDER));
    QStringList ids = servers.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Shorter names first makes plain numbers sort by value without parsing them: 2, 3, 10 rather
    // than 10, 2, 3.
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) {
        // servers/2 before servers/10
        if (a.size() != b.size()) return a.size() < b.size();
        return a < b;
    });
    bool found = false;
    for (const QString& id : ids) {
        const QString folder = SERVERS_FOLDER + u'/' + id;
        // Skips names that are not server folders, folders already on the list and folders the
        // operator removed; without the last check a removed server would return at the next
        // start, since its files stay on disk.
        if (!is_server_folder(folder) || find_folder(folder) || contents_.removed_folders.contains(folder)) continue;
        // A folder without utils is not taken for a server.
        if (!QFileInfo(servers.filePath(id + QStringLiteral("/utils"))).isDir()) continue;
        QString name = read_kept_server_name(servers.filePath(id)).value_or(new_server_name());
        // A kept name may be taken by now: if servers/3 kept the name A and A is already listed,
        // it comes back as "A (3)".
        if (name_problem(name, nullptr)) name += QStringLiteral(" (%1)").arg(id);
        make_server({folder, name});
        found_lines_ << QStringLiteral("已找回服务器：%1").arg(name);
        found = true;
    }
    // found_lines_ is also filled when the list was damaged, so a readable file replaces the
    // damaged one even if no folder was found.
    if (found || !found_lines_.isEmpty()) {
        if (const auto failure = write_list())
            found_lines_ << QStringLiteral("无法保存服务器列表：%1").arg(*failure);
    }
}

Server& ServerList::make_server(const ServerListEntry& entry) {
    auto member = std::make_unique<Member>();
    member->folder = entry.folder;
    member->outer.clock = tool_.clock;
    // The raw pointer stays good when members_ grows or is reordered, because the Member is on the
    // heap and only its unique_ptr moves. The log is attached before the Server is made on
    // `outer`.
    member->outer.log.attach([m = member.get()](const QString& line) { m->log(line); });
    const QString root = entry.folder == FIRST_SERVER_FOLDER ? tool_.paths.app_dir
                                                            : QDir(tool_.paths.app_dir).filePath(entry.folder);
    PathTable paths = make_server_path_table(tool_.paths.app_dir, root);
    // The system's programs as the tool found them.
    paths.certutil_program = tool_.paths.certutil_program;
    paths.netsh_program = tool_.paths.netsh_program;
    paths.schtasks_program = tool_.paths.schtasks_program;
    paths.tool_program = tool_.paths.tool_program;
    paths.text_editor_program = tool_.paths.text_editor_program;
    paths.system_dir = tool_.paths.system_dir;
    member->server = std::make_unique<Server>(member->outer, paths, steamcmd_);
    Server& server = *member->server;
    server.set_name(entry.name);
    // The check runs at the time of a start, so it sees the ports and the list as they are then,
    // not as they were when the server was made.
    server.operations().set_start_check([this, &server] { return start_problem(server); });
    members_.push_back(std::move(member));
    return server;
}

// Two servers of one folder on one port: the second would not come up, or
// would take the first's players.
std::optional<QString> ServerList::start_problem(const Server& server) const {
    // Servers at rest count too: two servers configured alike clash even if neither runs yet.
    std::vector<NamedServerPorts> others;
    for (const auto& member : members_)
        if (member->server.get() != &server)
            others.push_back({member->server->name(), configured_ports(member->server->config_store())});
    return port_clash(configured_ports(server.config_store()), others);
}

void ServerList::start_watching() {
    // std::exchange empties found_lines_ as it hands them over, so the lines appear once.
    for (const QString& line : std::exchange(found_lines_, {})) tool_.log(line);
    // One pass over the process list for all of them, before the first paint.
    QStringList programs;
    // A program that several servers look for is listed once.
    for (const auto& member : members_)
        for (const QString& program : member->server->programs_sought())
            if (!programs.contains(program)) programs << program;
    const RunningPrograms running(programs);
    for (const auto& member : members_) member->server->start_watching(running);
}

// Gives a server's log a place to go, or takes it away again with an empty sink, after which new
// lines are held as before. Held lines are passed on in the order they came and then dropped, so a
// second sink does not receive them again.
void ServerList::show_log(const Server& server, Log::Sink sink) {
    const int index = index_of(server);
    if (index < 0) return;
    Member& member = *members_[static_cast<std::size_t>(index)];
    member.sink = std::move(sink);
    if (!member.sink) return;
    for (const QString& line : std::exchange(member.held, {})) member.sink(line);
}

QString ServerList::new_server_name() const {
    // Starts one past the number of servers and counts up past names in use: with three servers,
    // number 4 is tried first, then 5 if that name is taken.
    for (int number = size() + 1;; ++number) {
        const QString name = default_server_name(number);
        if (!name_problem(name, nullptr)) return name;
    }
}

// `renamed` is left out of the comparison so that a server does not clash with its own name;
// nullptr compares with all of them. The usable form of the name is compared, which is also the
// form add and rename store.
std::optional<Notice> ServerList::name_problem(const QString& name, const Server* renamed) const {
    const auto usable = usable_server_name(name);
    if (!usable) return Notice::warning(QStringLiteral("服务器名称不能为空，也不能包含换行"));
    for (const auto& member : members_)
        if (member->server.get() != renamed && member->server->name() == *usable)
            return Notice::warning(QStringLiteral("已有名为 %1 的服务器").arg(*usable));
    return std::nullopt;
}

QString ServerList::new_folder() const {
    const QDir app(tool_.paths.app_dir);
    // Takes the first number that is free in three places: the list, the removed folders and the
    // disk. If servers/2 was removed and servers/3 exists, the result is servers/4. A removed
    // folder's name is not reused even once it has gone from disk, because find_lost_folders would
    // pass over a server there.
    for (int id = 2;; ++id) {
        const QString folder = SERVERS_FOLDER + u'/' + QString::number(id);
        if (!find_folder(folder) && !contents_.removed_folders.contains(folder) && !app.exists(folder)) return folder;
    }
}

ServerList::Added ServerList::add(const QString& name) { return add_in_new_folder(name, nullptr); }

ServerList::Added ServerList::copy(const Server& from) {
    QString name = from.name() + QStringLiteral(" 副本");
    // Copies of A are named "A 副本", then "A 副本 2", "A 副本 3" and so on, until one is free.
    for (int n = 2; name_problem(name, nullptr); ++n) name = from.name() + QStringLiteral(" 副本 %1").arg(n);
    return add_in_new_folder(name, &from);
}

// Prepares the whole folder on disk before a Server is made on it, so a failure up to that point
// needs only the folder deleted and leaves the list as it was. The name is checked before anything
// is created.
ServerList::Added ServerList::add_in_new_folder(const QString& name, const Server* settings_from) {
    if (auto problem = name_problem(name, nullptr)) return {nullptr, problem};
    const QString trimmed = *usable_server_name(name);
    // new_folder returns a path that does not exist yet; `fail` relies on this when it deletes the
    // whole root.
    const QString folder = new_folder();
    const QString root = QDir(tool_.paths.app_dir).filePath(folder);
    // Made by the same call as in make_server, so the files written below are the ones the new
    // server will use.
    const PathTable paths = make_server_path_table(tool_.paths.app_dir, root);
    const auto fail = [&](const QString& why) {
        // Only what was made here a moment ago goes.
        QDir(root).removeRecursively();
        return Added{nullptr, Notice::error(QStringLiteral("无法添加服务器：") + why)};
    };
    if (!QDir().mkpath(paths.utils_dir)) return fail(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(root)));

    std::vector<NamedServerPorts> others;
    for (const auto& member : members_)
        others.push_back({member->server->name(), configured_ports(member->server->config_store())});
    const ServerPorts ports = free_ports(others);
    ConfigStore config(paths.config_file);
    ConfigTexts texts = settings_from ? settings_from->config_store().texts() : ConfigTexts();
    // The ports are set after the copied texts, so that a copy does not keep those of its source
    // and clash with it.
    texts.set(ConfigKey::Port, QString::number(ports.game));
    texts.set(ConfigKey::QueryPort, QString::number(ports.query));
    texts.set(ConfigKey::RconPort, QString::number(ports.rcon));
    config.set_texts(texts);
    // The lines of this save go to a local log; only an error in the returned notice matters here.
    Log quiet;
    const Notice saved = config.save(quiet);
    if (saved.kind == Notice::Kind::Error) return fail(saved.text);

    if (settings_from) {
        const PathTable& source = settings_from->paths();
        for (const auto& [from, to] : {std::pair{source.game_ini_path, paths.game_ini_path},
                                       std::pair{source.game_user_settings_path, paths.game_user_settings_path}}) {
            QFile file(from);
            // A source without this INI file is no failure; write_missing_server_copies below
            // deals with files the new folder still lacks.
            if (!file.exists()) continue;
            if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
            if (const auto failure = write_file_atomically(to, file.readAll())) return fail(*failure);
        }
    }
    if (const auto failure = keep_server_name(root, trimmed)) return fail(*failure);
    // Its first start takes the settings its tabs show (the start writes them too, should these go).
    if (const auto failure = write_missing_server_copies(paths, tool_.log)) return fail(*failure);

    Server& server = make_server({folder, trimmed});
    // The server is on the list by now and stays there if the file cannot be written. Its folder
    // already keeps its name, from which find_lost_folders can bring it back at the next start.
    if (const auto failure = write_list())
        tool_.log(QStringLiteral("无法保存服务器列表：%1").arg(*failure));
    // Listeners hear of the server before its start-up lines are logged, so they can attach a sink
    // with show_log first; otherwise the lines are held.
    emit added(&server);
    server.start_watching();
    return {&server, std::nullopt};
}

std::optional<Notice> ServerList::rename(Server& server, const QString& name) {
    if (index_of(server) < 0) return std::nullopt;
    if (auto problem = name_problem(name, &server)) return problem;
    const QString trimmed = *usable_server_name(name);
    if (trimmed == server.name()) return std::nullopt;
    // The name kept in the folder is written first, so a failure here leaves the name unchanged in
    // memory and in the list.
    if (const auto failure = keep_server_name(server.paths().server_root, trimmed))
        return Notice::error(QStringLiteral("无法重命名服务器：") + *failure);
    server.set_name(trimmed);
    if (const auto failure = write_list()) return Notice::error(QStringLiteral("无法保存服务器列表：") + *failure);
    emit renamed(&server);
    return std::nullopt;
}

// Looks only at the present state and changes nothing, so it can be asked beforehand; remove asks
// it again itself.
std::optional<Notice> ServerList::removal_refusal(const Server& server) const {
    if (!server.supervisor().at_rest()) return Notice::warning(QStringLiteral("服务器正在运行，请先停止服务器。"));
    if (size() == 1) return Notice::warning(QStringLiteral("列表中至少要保留一台服务器。"));
    return std::nullopt;
}

std::optional<Notice> ServerList::remove(Server& server) {
    const int index = index_of(server);
    if (index < 0) return std::nullopt;
    if (auto refusal = removal_refusal(server)) return refusal;
    // Sent while the server is whole and still on the list, so that listeners can look it up and
    // let go of it.
    emit about_to_remove(&server);
    // Taken out of members_ before it is destroyed, so whatever its parts set off while going
    // finds a list without it.
    auto member = std::move(members_[static_cast<std::size_t>(index)]);
    members_.erase(members_.begin() + index);
    // Its files are left on disk; this entry is what keeps find_lost_folders from bringing them
    // back.
    contents_.removed_folders << member->folder;
    if (contents_.selected_folder == member->folder) contents_.selected_folder.clear();
    // `server` refers to nothing from here on.
    member.reset();
    if (const auto failure = write_list()) return Notice::error(QStringLiteral("无法保存服务器列表：") + *failure);
    return std::nullopt;
}

// `to` is the position the server has afterwards. Moving 0 to 2 in A, B, C, D first leaves B, C, D
// and then inserts A at 2, giving B, C, A, D. Positions outside the list are ignored.
void ServerList::move(int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= size() || to >= size()) return;
    auto member = std::move(members_[static_cast<std::size_t>(from)]);
    members_.erase(members_.begin() + from);
    members_.insert(members_.begin() + to, std::move(member));
    if (const auto failure = write_list()) tool_.log(QStringLiteral("无法保存服务器列表：%1").arg(*failure));
    emit moved(from, to);
}

void ServerList::start_in_turn(const std::vector<Server*>& servers,
                               std::function<QString(const Server&)> announce) {
    // Assigning destroys a turn still under way, so the servers waiting in it are not started by
    // it; the new list of servers replaces the old one.
    starting_ = ::start_in_turn(tool_, servers, std::move(announce));
    Task* starting = starting_.get();
    // Connected before start() so that a task that ends at once is not missed. The task is
    // emitting the signal at that moment, so it is released and deleted later rather than reset.
    connect(starting, &Task::ended, this, [this, starting] {
        // Gone once the signal that ends it has returned.
        if (starting_.get() == starting) starting_.release()->deleteLater();
    });
    starting->start();
}

// Starts the servers marked for automatic start, one after another. It belongs after
// start_watching, which takes over servers already running; those are not at rest and are passed
// over here.
void ServerList::start_marked() {
    std::vector<Server*> marked;
    for (const auto& member : members_) {
        Server& server = *member->server;
        if (!server.config_store().settings().auto_start_server || !server.supervisor().at_rest()) continue;
        const QStringList unsealed = server.config_store().unsealed_passwords_left_empty();
        if (!unsealed.isEmpty()) {
            // Started without it, the server would be open to anyone.
            tool_.log(
                QStringLiteral("未自动启动服务器 %1：%2无法解密").arg(server.name(), unsealed.join(u'、')));
            continue;
        }
        marked.push_back(&server);
    }
    if (marked.empty()) return;
    start_in_turn(marked, [](const Server& server) {
        return QStringLiteral("正在自动启动服务器 %1").arg(server.name());
    });
}

void ServerList::stop_all() {
    // Ends a start in turn first; otherwise it could start its next server after the stop had
    // gathered those that run.
    starting_.reset();
    // Whatever runs or is about to: loading, restarting, waiting for its
    // cluster folder's check or for its automatic restart.
    std::vector<Server*> running;
    for (const auto& member : members_)
        if (member->server->supervisor().running_or_starting()) running.push_back(member->server.get());
    if (running.empty()) {
        tool_.log(QStringLiteral("没有正在运行的服务器"));
        return;
    }
    // Several stops can be under way, each with its own task. The reference stays good as
    // stopping_ grows, since the vector holds pointers to the tasks.
    Task& stopping = *stopping_.emplace_back(stop_together(tool_, running));
    connect(&stopping, &Task::ended, this, [this, &stopping] {
        const auto it = std::find_if(stopping_.begin(), stopping_.end(),
                                     [&stopping](const auto& task) { return task.get() == &stopping; });
        if (it == stopping_.end()) return;
        // The pointer is released first, so erasing its entry deletes nothing while the task is
        // still emitting.
        it->release()->deleteLater();
        stopping_.erase(it);
    });
    stopping.start();
}

void ServerList::remember_view(int list_width, const Server* selected) {
    // A negative width is stored as 0.
    const int width = std::max(0, list_width);
    // The first server is selected unless the list says otherwise.
    const QString folder = selected && index_of(*selected) > 0 ? folder_of(*selected) : QString();
    // A folder whose list nobody has touched keeps no list file.
    if (width == contents_.list_width && folder == contents_.selected_folder) return;
    contents_.list_width = width;
    contents_.selected_folder = folder;
    if (const auto failure = write_list()) tool_.log(QStringLiteral("无法保存服务器列表：%1").arg(*failure));
}

void ServerList::set_close_to_tray(bool on) {
    // Setting the same value again neither writes the file nor emits the signal.
    if (on == contents_.close_to_tray) return;
    contents_.close_to_tray = on;
    // The setting holds for this run even when the file cannot take it.
    if (const auto failure = write_list()) tool_.log(QStringLiteral("无法保存服务器列表：%1").arg(*failure));
    emit close_to_tray_changed(on);
}

// Writes the entries from members_, in their present order and with their present names, together
// with the view settings and removed folders in contents_. Returns what went wrong, or nothing on
// success; the memory state is not rolled back, so each caller decides how to report a failure.
std::optional<QString> ServerList::write_list() {
    ServerListContents contents = contents_;
    contents.servers.clear();
    for (const auto& member : members_) contents.servers.push_back({member->folder, member->server->name()});
    // The folder of the list file may not exist yet on a first write.
    QDir().mkpath(QFileInfo(list_file_).absolutePath());
    return write_file_atomically(list_file_, server_list_bytes(contents));
}
