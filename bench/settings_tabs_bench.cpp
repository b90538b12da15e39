// The settings tabs of a real main window on a copy of the example folder:
//   - the first showing of the tab of more rows: from the switch to it until it
//     has painted, once right after the window's first paint (its rows still
//     being built, a few in each turn of the event loop) and once after they
//     all are;
//   - the longest gap of a 1 ms heartbeat on the UI thread from the first paint
//     until both tabs have all their rows and the rest of the work that waits
//     for the first paint is done;
//   - each keystroke in "搜索设置": from the key until the rows it leaves have
//     painted, over words typed one character at a time and cleared again.
//
//   settings_tabs_bench DATA_DIR   prints "name value" lines
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "heartbeat.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/server/server_view.h"
#include "ui/settings/settings_page.h"
#include "ui/work_in_turns.h"

namespace {

void print(const char* name, qint64 value) {
    std::printf("%s %lld\n", name, static_cast<long long>(value));
    std::fflush(stdout);
}

QString make_app_dir(const QString& parent) {
    const QString examples = QStringLiteral(QUORVANE_EXAMPLES_DIR);
    const QString app_dir = QDir(parent).filePath(QStringLiteral("app"));
    QDir().mkpath(app_dir + QStringLiteral("/utils"));
    for (const QString& file : QDir(examples + QStringLiteral("/utils")).entryList(QDir::Files))
        QFile::copy(examples + QStringLiteral("/utils/") + file, app_dir + QStringLiteral("/utils/") + file);
    return app_dir;
}

// Notes when a widget has painted since it was last asked.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    void reset() { painted_ = false; }
    bool painted() const { return painted_; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_ = true;
        return false;
    }

private:
    bool painted_ = false;
};

struct Tool {
    explicit Tool(const QString& app_dir) {
        context.paths = make_path_table(app_dir);
        program = std::make_unique<Program>(context, boxes);
    }
    MainWindow& window() { return program->window(); }
    ServerView& view() { return *window().view(); }

    AppContext context;
    SilentBoxes boxes;
    std::unique_ptr<Program> program;
};

std::size_t rows_in(const OptionCatalogue& catalogue) {
    std::size_t rows = 0;
    for (const CatalogueSection& section : catalogue) rows += section.options.size();
    return rows;
}

// Known from the catalogues, without building anything.
SettingsPage* larger_page(ServerView& view) {
    return rows_in(game_ini_catalogue()) >= rows_in(game_user_settings_catalogue()) ? view.game_page
                                                                                    : view.usersettings_page;
}

// From the switch to the page until it has painted.
qint64 show_page(ServerView& view, SettingsPage* page) {
    PaintWatch watch(page);
    QElapsedTimer timer;
    timer.start();
    view.tabs->setCurrentWidget(page);
    run_until([&] { return watch.painted(); }, 10'000);
    return timer.nsecsElapsed();
}

void first_showing(const QString& app_dir, bool rows_built_first) {
    Tool tool(app_dir);
    ServerView& view = tool.view();
    Heartbeat heartbeat;
    PaintWatch window_paint(&tool.window());
    tool.window().show();
    run_until([&] { return window_paint.painted(); }, 10'000);
    if (rows_built_first) {
        heartbeat.start();
        // Both pages are built once the last piece of work after the first paint has run.
        run_until([&] { return view.remaining_built() && WorkInTurns::ui().idle(); }, 10'000);
        print("building_gap_ms", heartbeat.stop());
    } else {
        run_until([&] { return view.remaining_built(); }, 10'000);
    }
    SettingsPage* page = larger_page(view);
    const qint64 ns = show_page(view, page);
    print(rows_built_first ? "first_show_built_ns" : "first_show_pending_ns", ns);
    print("larger_page_rows", static_cast<qint64>(larger_page(view)->rows().size()));
}

void keystrokes(const QString& app_dir) {
    Tool tool(app_dir);
    ServerView& view = tool.view();
    tool.window().show();
    run_until([&] { return view.remaining_built(); }, 10'000);
    SettingsPage* page = larger_page(view);
    show_page(view, page);
    auto* field = page->findChild<QLineEdit*>(
        page->objectName().replace(QStringLiteral("_page"), QStringLiteral("_search")));
    if (!field) qFatal("no search field");
    field->setFocus();
    PaintWatch watch(page);
    std::vector<qint64> times;
    const auto key = [&](int code, const QString& text) {
        watch.reset();
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(field, &release);
        run_until([&] { return watch.painted(); }, 10'000);
        times.push_back(timer.nsecsElapsed());
    };
    for (const char* word : {"xp", "倍率", "dino", "PerLevel", "温度"}) {
        for (const QChar c : QString::fromUtf8(word)) key(0, QString(c));
        for (int i = 0; i < QString::fromUtf8(word).size(); ++i) key(Qt::Key_Backspace, QString());
    }
    print("keystrokes", static_cast<qint64>(times.size()));
    print("keystroke_median_ns", median(times));
    print("keystroke_max_ns", *std::max_element(times.begin(), times.end()));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    QTemporaryDir temp(
        QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("settings-tabs-XXXXXX")));
    const QString app_dir = make_app_dir(temp.path());
    first_showing(app_dir, false);
    first_showing(app_dir, true);
    keystrokes(app_dir);
    return 0;
}
