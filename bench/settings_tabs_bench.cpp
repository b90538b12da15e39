// Time to build both settings pages' sections and rows, as they are built
// once the window has been painted, and to show the window beside them.
// Run: build/default/bench/settings_tabs_bench (QT_QPA_PLATFORM=offscreen or a display).
#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include "bench_support.h"
#include "core/app/app_context.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/settings/settings_page.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppContext context;
    SilentBoxes boxes;
    Program program(context, boxes);
    MainWindow& window = program.window();
    const auto no_writer = [](const IniValueMap&, const PathTable&, const Log&) { return IniSaveResult{}; };

    QElapsedTimer timer;
    timer.start();
    for (const OptionCatalogue* catalogue : {&game_ini_catalogue(), &game_user_settings_catalogue()}) {
        // Not on screen, as the window's own pages are while the server page is shown.
        auto* page = new SettingsPage(context, boxes, {{}, catalogue, {}, {}, {}, {}, {}, {}, {}, no_writer, {}}, &window);
        page->hide();
        page->build_sections({});
    }
    const qint64 built = timer.elapsed();
    window.show();
    QApplication::processEvents();
    const qint64 shown = timer.elapsed();
    QTextStream(stdout) << "build 197 rows: " << built << " ms; until first shown: " << shown << " ms\n";
    return 0;
}
