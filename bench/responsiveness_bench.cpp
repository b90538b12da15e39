// The longest gap in the UI thread's event loop while the slow operations of
// the tool run in a real main window. A 1 ms heartbeat timer on the UI thread
// records the gaps; every line printed is "gap_ms <scenario> <longest gap>".
//
// Usage: responsiveness_bench FAKE_PROGRAM FAKE_SERVER BIG_APP_DIR
// FAKE_SERVER is the tests' fake game server, which writes its log's ready
// line; BIG_APP_DIR holds a large steamcmd folder; it is only read.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "heartbeat.h"
#include "ui/log_panel.h"
#include "ui/main_window.h"
#include "ui/server/server_view.h"
#include "ui/program.h"
#include "core/servers/server.h"
#include "core/server/server_operations.h"
#include "core/server/server_supervisor.h"
#include "core/servers/server_list.h"
#include "core/servers/server_list_file.h"
#include "ui/server/server_tab.h"
#include "ui/settings/settings_page.h"
#include "ui/settings/settings_section.h"

namespace {

// Boxes that are recorded, not shown: a modal box would stop the scenario.
class SilentBoxes : public MessageBoxes {
public:
    QStringList titles;
    void information(const QString& title, const QString&) override { titles << title; }
    void warning(const QString& title, const QString&) override { titles << title; }
    void error(const QString& title, const QString&) override { titles << title; }
    bool question(const QString& title, const QString&) override {
        titles << title;
        return true;
    }
    std::optional<QString> text_input(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<int> choose_item(const QString&, const QString&, const QStringList&) override { return std::nullopt; }
};

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

void install_fake(const QString& fake, const QString& target, const QByteArray& behaviour) {
    QDir().mkpath(QFileInfo(target).path());
    QFile::remove(target);
    if (!QFile::copy(fake, target)) qFatal("cannot copy the fake program");
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner);
    write(target + QStringLiteral(".behaviour"), behaviour);
}

// Nine more servers beside the application folder's own, laid out as the
// list adds them: servers/<n>/utils/config.json with ports of their own, the
// kept name and utils/servers.json in the operator's order.
void add_nine_servers(const QString& app_dir) {
    QFile example(app_dir + QStringLiteral("/utils/config.json"));
    if (!example.open(QIODevice::ReadOnly)) qFatal("cannot read the example configuration");
    const QJsonObject config = QJsonDocument::fromJson(example.readAll()).object();
    ServerListContents list;
    list.servers.push_back({FIRST_SERVER_FOLDER, default_server_name(1)});
    for (int n = 2; n <= 10; ++n) {
        const QString folder = QStringLiteral("servers/%1").arg(n);
        const QString root = app_dir + u'/' + folder;
        QJsonObject own = config;
        own[QStringLiteral("port")] = QString::number(7777 + 2 * (n - 1));
        own[QStringLiteral("query_port")] = QString::number(8888 + (n - 1));
        own[QStringLiteral("rcon_port")] = QString::number(27020 + (n - 2));
        write(root + QStringLiteral("/utils/config.json"), QJsonDocument(own).toJson());
        if (keep_server_name(root, default_server_name(n))) qFatal("cannot keep a server's name");
        list.servers.push_back({folder, default_server_name(n)});
    }
    write(app_dir + QStringLiteral("/utils/servers.json"), server_list_bytes(list));
}

// A fresh application folder with the example files, and a window on it.
struct Tool {
    explicit Tool(const QString& app_dir) {
        context.paths = make_path_table(app_dir);
        // An update is not refused for the room left on the benchmark machine's disk.
        context.free_space = [](const QString&) -> std::optional<qint64> { return 1LL << 40; };
        program = std::make_unique<Program>(context, boxes);
        window = &program->window();
        window->show();
        run_until([] { return false; }, 300);  // let start-up's own work settle
    }
    AppContext context;
    SilentBoxes boxes;
    std::unique_ptr<Program> program;
    MainWindow* window = nullptr;
    bool logged(const QString& line) const {
        return window->view()->log_panel->toPlainText().split(QLatin1Char('\n')).contains(line);
    }
};

void report(const char* scenario, qint64 gap, bool completed) {
    std::printf("gap_ms %s %lld%s\n", scenario, static_cast<long long>(gap), completed ? "" : " (did not finish)");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) return 2;
    const QString fake = QString::fromLocal8Bit(argv[1]);
    const QString fake_server = QString::fromLocal8Bit(argv[2]);
    const QString big_app_dir = QString::fromLocal8Bit(argv[3]);
    const QString examples = QStringLiteral(QUORVANE_EXAMPLES_DIR);
    Heartbeat heartbeat;

    QTemporaryDir temp;
    const QString app_dir = temp.path();
    QDir().mkpath(app_dir + QStringLiteral("/utils"));
    for (const QString& name : {QStringLiteral("config.json"), QStringLiteral("Game.ini"),
                                QStringLiteral("GameUserSettings.ini")})
        QFile::copy(examples + QStringLiteral("/utils/") + name, app_dir + QStringLiteral("/utils/") + name);

    {
        // The reference: the same window doing nothing.
        Tool tool(app_dir);
        heartbeat.start();
        run_until([] { return false; }, 3000);
        report("idle_window", heartbeat.stop(), true);
    }
    {
        // Stopping a server that ignores SIGTERM: the full wait before it is killed.
        Tool tool(app_dir);
        install_fake(fake, tool.context.paths.server_exe, "ignore_term=1\nlinger_ms=-1\n");
        tool.program->server().operations().start();
        // Stop only once the fake has set itself to ignore SIGTERM.
        run_until([&] { return QFile::exists(tool.context.paths.server_exe + QStringLiteral(".record")); }, 5000);
        heartbeat.start();
        tool.program->server().operations().stop();
        const bool done = run_until([&] { return tool.logged(QStringLiteral("服务器已被强制终止")); }, 20000);
        report("server_stop_10s_wait", heartbeat.stop(), done);
        if (!done) std::printf("%s\n", qPrintable(tool.window->view()->log_panel->toPlainText()));
    }
    {
        // Installing the certificates with a certutil that takes 3 s per run.
        const QString bin = temp.filePath(QStringLiteral("bin"));
        install_fake(fake, bin + QStringLiteral("/certutil"), "linger_ms=3000\n");
        qputenv("PATH", (bin + QLatin1Char(':')).toLocal8Bit() + qgetenv("PATH"));
        Tool tool(app_dir);
        write(tool.context.paths.cert_dir + QStringLiteral("/AmazonRootCA1.cer"), "cert");
        write(tool.context.paths.cert_dir + QStringLiteral("/r2m02.cer"), "cert");
        heartbeat.start();
        tool.window->view()
            ->server_tab->findChild<QPushButton*>(QStringLiteral("install_certs_button"))
            ->click();
        const bool done = run_until([&] { return tool.boxes.titles.contains(QStringLiteral("成功")); }, 20000);
        report("certificate_install_2x3s", heartbeat.stop(), done);
    }
    {
        // An install during which steamcmd writes 100 progress lines a second
        // to its console log, read once a second and shown on the bar.
        Tool tool(app_dir);
        const PathTable& paths = tool.context.paths;
        install_fake(fake, paths.steamcmd_exe,
                     ("progress_lines=500\nprogress_interval_ms=10\nmanifest=4,0,0\ncreate_file=" +
                      paths.server_exe + u'\n').toUtf8());
        QStringList shown;
        QObject::connect(&tool.program->server().supervisor(), &ServerSupervisor::progress,
                         [&shown](const QString& text, int) { shown << text; });
        heartbeat.start();
        tool.program->server().operations().update();
        const bool done = run_until([&] { return tool.logged(QStringLiteral("服务器下载/更新完成")); }, 60000);
        const qint64 gap = heartbeat.stop();
        std::printf("gap_ms steamcmd_install_100_progress_lines_per_s %lld%s (bar changed %lld times)\n",
                    static_cast<long long>(gap), done ? "" : " (did not finish)",
                    static_cast<long long>(shown.size()));
        std::fflush(stdout);
        QFile::remove(paths.steamcmd_exe);
    }
    {
        // The start-up walk over the large steamcmd folder, once the window is up.
        AppContext context;
        SilentBoxes boxes;
        context.paths = make_path_table(big_app_dir);
        Program program(context, boxes);
        MainWindow& window = program.window();
        window.show();
        // Start-up and the first paint are measured by the start-up benchmark.
        run_until([] { return false; }, 100);
        heartbeat.start();
        const bool done = run_until(
            [&] { return !window.view()->server_tab->steamcmd_size_line()->text().isEmpty(); }, 60000);
        report("startup_folder_walk", heartbeat.stop(), done);

        // Readout refreshes every 2 s.
        heartbeat.start();
        run_until([] { return false; }, 30000);
        report("readout_30s", heartbeat.stop(), true);
    }
    {
        Tool tool(app_dir);
        for (SettingsPage* tab : {tool.window->view()->game_page, tool.window->view()->usersettings_page}) {
            const qsizetype boxes_before = tool.boxes.titles.size();
            heartbeat.start();
            tab->findChild<QPushButton*>(QStringLiteral("save_button"))->click();
            const bool done = run_until([&] { return tool.boxes.titles.size() > boxes_before; }, 20000);
            report(tab == tool.window->view()->game_page ? "save_game_tab" : "save_usersettings_tab", heartbeat.stop(),
                   done);
        }

        // Every section expanded and collapsed again, one click per turn of the loop.
        const auto sections = tool.window->findChildren<SettingsSection*>();
        heartbeat.start();
        for (int pass = 0; pass < 2; ++pass)
            for (SettingsSection* section : sections) {
                section->toggle();
                run_until([] { return false; }, 20);
            }
        report("expand_collapse_all_sections", heartbeat.stop(), !sections.isEmpty());
    }
    {
        // Ten servers in the list: nine run and their status lines read their
        // figures every 2 s, the views of eight of them out of sight; then the
        // selected one starts beside them. Each fake server begins a new log
        // and writes its ready line to it a second after its start, so that
        // it counts as 运行中 once the tool has read that line.
        QTemporaryDir ten_dir;
        QDir().mkpath(ten_dir.filePath(QStringLiteral("utils")));
        for (const QString& name : {QStringLiteral("config.json"), QStringLiteral("Game.ini"),
                                    QStringLiteral("GameUserSettings.ini")})
            QFile::copy(examples + QStringLiteral("/utils/") + name, ten_dir.filePath(QStringLiteral("utils/") + name));
        add_nine_servers(ten_dir.path());
        Tool tool(ten_dir.path());
        ServerList& servers = tool.program->servers();
        std::vector<QLabel*> lines;
        run_until([&] {
            for (int i = 0; i < servers.size(); ++i)
                if (!tool.window->view_of(servers.at(i))) return false;
            return true;
        }, 5000);
        for (int i = 0; i < servers.size(); ++i) {
            install_fake(fake_server, servers.at(i).paths().server_exe,
                         "linger_ms=-1\nnew_log=1\nready_ms=1000\n");
            lines.push_back(tool.window->view_of(servers.at(i))->server_tab->status_line());
        }
        const auto running = [&](int from) {
            for (int i = from; i < servers.size(); ++i)
                if (servers.at(i).supervisor().state() != ServerState::Running) return false;
            return true;
        };
        for (int i = 1; i < servers.size(); ++i) servers.at(i).operations().start();
        bool done = run_until([&] { return running(1); }, 10000);
        // Their first readings are in before the measurement.
        run_until([] { return false; }, 2500);

        // Every change of a status line's text, seen from the UI thread.
        std::vector<QString> shown;
        std::vector<int> changes(lines.size(), 0);
        for (QLabel* line : lines) shown.push_back(line->text());
        const auto count_changes = [&] {
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (lines[i]->text() != shown[i]) {
                    shown[i] = lines[i]->text();
                    ++changes[i];
                }
        };
        constexpr int WATCH_MS = 10000;
        heartbeat.start();
        servers.at(0).operations().start();
        done = run_until([&] { count_changes(); return running(0); }, 10000) && done;
        run_until([&] { count_changes(); return false; }, WATCH_MS);
        const qint64 gap = heartbeat.stop();
        // A line the 2 s refresh reaches changes with the uptime it shows.
        const int fewest = *std::min_element(changes.begin() + 1, changes.end());
        std::printf("gap_ms ten_servers_figures_and_one_start %lld%s (unselected status lines refreshed %d+ times "
                    "in %d s)\n",
                    static_cast<long long>(gap), done ? "" : " (did not finish)", fewest, WATCH_MS / 1000);
        std::fflush(stdout);

        servers.stop_all();
        run_until([&] {
            for (int i = 0; i < servers.size(); ++i)
                if (servers.at(i).supervisor().state() != ServerState::Stopped) return false;
            return true;
        }, 20000);
    }
    return 0;
}
