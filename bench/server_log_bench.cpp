// The server log tab of a real main window, shown:
//   - while the server's log grows by 1 000 lines a second for 10 s (a thread
//     of this program appends 100 lines every 100 ms, as the server would from
//     its own process), the longest gap of a 1 ms heartbeat on the UI thread,
//     beside the same window doing nothing;
//   - with a log of 500 MB in place when the tool starts, the time from the
//     log view's being built to its last line shown, beside `tail -n 10000`
//     of the same file, and the longest gap meanwhile.
//
//   server_log_bench DATA_DIR   prints "name value" lines; the 500 MB log is
//                               written below DATA_DIR and removed afterwards
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "core/servers/server.h"
#include "core/server/server_log.h"
#include "heartbeat.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/server/server_log_view.h"
#include "ui/server/server_view.h"

namespace {

constexpr int GROWTH_SECONDS = 10;
constexpr int LINES_PER_BATCH = 100;
constexpr std::chrono::milliseconds BATCH_INTERVAL{100};
constexpr qint64 BIG_LOG_BYTES = 500'000'000;
constexpr int TAIL_LINES = 10'000;
constexpr int TAIL_ROUNDS = 5;

void print(const char* name, qint64 value) {
    std::printf("%s %lld\n", name, static_cast<long long>(value));
    std::fflush(stdout);
}

void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A line as the server writes them: its time, its frame and a message.
QByteArray log_line(int n, const char* message) {
    return QStringLiteral("[2025.12.18-02.%1.%2:%3][%4]%5 %6\r\n")
        .arg(n / 6000 % 60, 2, 10, QLatin1Char('0'))
        .arg(n / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(n % 1000, 3, 10, QLatin1Char('0'))
        .arg(n % 1000, 3)
        .arg(QLatin1StringView(message))
        .arg(n)
        .toUtf8();
}

// An application folder with the example files.
QString make_app_dir(const QString& parent, const QString& name) {
    const QString examples = QStringLiteral(QUORVANE_EXAMPLES_DIR);
    const QString app_dir = QDir(parent).filePath(name);
    QDir(app_dir).removeRecursively();
    QDir().mkpath(app_dir + QStringLiteral("/utils"));
    for (const QString& file :
         {QStringLiteral("config.json"), QStringLiteral("Game.ini"), QStringLiteral("GameUserSettings.ini")})
        QFile::copy(examples + QStringLiteral("/utils/") + file, app_dir + QStringLiteral("/utils/") + file);
    return app_dir;
}

// The tool on `app_dir`, its window shown with the server log tab in front.
struct Tool {
    explicit Tool(const QString& app_dir) {
        context.paths = make_path_table(app_dir);
        program = std::make_unique<Program>(context, boxes);
        window = &program->window();
        window->view()->tabs->setCurrentWidget(window->view()->server_log_page);
        window->show();
    }
    ServerLogView* log_view() const { return window->view()->server_log_view; }
    QString last_row() const {
        const ServerLogView* view = log_view();
        return view ? view->text->document()->lastBlock().text() : QString();
    }
    AppContext context;
    SilentBoxes boxes;
    std::unique_ptr<Program> program;
    MainWindow* window = nullptr;
};

QString trimmed_line(const QByteArray& line) { return QString::fromUtf8(line).trimmed(); }

void idle_and_growing_log(const QString& data_dir, Heartbeat& heartbeat) {
    QTemporaryDir temp(QDir(data_dir).filePath(QStringLiteral("server-log-XXXXXX")));
    const QString app_dir = make_app_dir(temp.path(), QStringLiteral("app"));
    {
        Tool tool(app_dir);
        run_until([] { return false; }, 300);  // let start-up's own work settle
        heartbeat.start();
        run_until([] { return false; }, 3000);
        print("idle_window_gap_ms", heartbeat.stop());
    }
    Tool tool(app_dir);
    const QString log_path = tool.context.paths.server_log_file;
    write_file(log_path, "Log file open, 12/18/25 02:00:00\r\n");
    if (!run_until([&] { return tool.last_row().startsWith(QStringLiteral("Log file open")); }, 10000))
        qFatal("the log view did not show the log");
    run_until([] { return false; }, 300);

    const int batches = GROWTH_SECONDS * 1000 / static_cast<int>(BATCH_INTERVAL.count());
    const QString last = trimmed_line(log_line(batches * LINES_PER_BATCH - 1, "LogNet: Join request"));
    std::atomic<bool> written{false};
    heartbeat.start();
    std::thread writer([&] {
        QFile file(log_path);
        if (!file.open(QIODevice::Append)) qFatal("cannot append to the log");
        const auto start = std::chrono::steady_clock::now();
        for (int batch = 0; batch < batches; ++batch) {
            QByteArray bytes;
            for (int i = 0; i < LINES_PER_BATCH; ++i)
                bytes += log_line(batch * LINES_PER_BATCH + i, "LogNet: Join request");
            file.write(bytes);
            file.flush();
            std::this_thread::sleep_until(start + (batch + 1) * BATCH_INTERVAL);
        }
        written = true;
    });
    const bool done =
        run_until([&] { return written && tool.last_row() == last; }, GROWTH_SECONDS * 1000 + 10000);
    const qint64 gap = heartbeat.stop();
    writer.join();
    print("growing_log_gap_ms", gap);
    print("growing_log_done", done);
    print("growing_log_rows", tool.log_view()->text->document()->blockCount());
}

void big_log(const QString& data_dir, Heartbeat& heartbeat) {
    QTemporaryDir temp(QDir(data_dir).filePath(QStringLiteral("server-log-XXXXXX")));
    const QString app_dir = make_app_dir(temp.path(), QStringLiteral("app"));
    const QString log_path = make_path_table(app_dir).server_log_file;
    {
        // Many copies of one stretch of lines, then lines of their own to end with.
        QByteArray stretch;
        for (int n = 0; stretch.size() < 1'000'000; ++n)
            stretch += log_line(n, "LogShooterGame: filler of a long run");
        QDir().mkpath(QFileInfo(log_path).path());
        QFile file(log_path);
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the big log");
        file.write("Log file open, 12/18/25 02:00:00\r\n");
        while (file.size() < BIG_LOG_BYTES) file.write(stretch);
        for (int n = 0; n < TAIL_LINES; ++n) file.write(log_line(n, "LogShooterGame: last lines"));
    }
    const QString last = trimmed_line(log_line(TAIL_LINES - 1, "LogShooterGame: last lines"));
    print("big_log_bytes", QFileInfo(log_path).size());

    std::vector<qint64> tail_ns;
    for (int round = 0; round <= TAIL_ROUNDS; ++round) {
        QProcess tail;
        tail.setStandardOutputFile(QProcess::nullDevice());
        const qint64 ns = timed([&] {
            tail.start(QStringLiteral("tail"), {QStringLiteral("-n"), QString::number(TAIL_LINES), log_path});
            tail.waitForFinished(60000);
        });
        if (round > 0) tail_ns.push_back(ns);  // after one warm-up, as the tool's read finds the file cached
    }
    print("tail_ns", median(tail_ns));

    QElapsedTimer since_start;
    since_start.start();
    Tool tool(app_dir);
    qint64 built_ns = -1;
    const bool done = run_until(
        [&] {
            if (built_ns < 0 && tool.log_view()) {
                built_ns = since_start.nsecsElapsed();
                // The gap from here on is the log's: the tabs built with it were built in the turn before.
                heartbeat.start();
            }
            return tool.last_row() == last;
        },
        30000);
    // The paint that shows it.
    QCoreApplication::processEvents();
    const qint64 shown_ns = since_start.nsecsElapsed();
    print("big_log_gap_ms", heartbeat.stop());
    print("big_log_done", done);
    print("big_log_built_ns", built_ns);
    print("big_log_shown_ns", shown_ns);
    print("big_log_built_to_shown_ns", shown_ns - built_ns);
    print("big_log_first_read_ms", ServerLogFollower::POLL.count());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString data_dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(data_dir);
    Heartbeat heartbeat;
    idle_and_growing_log(data_dir, heartbeat);
    big_log(data_dir, heartbeat);
    return 0;
}
