// Time to build both settings tabs' sections and rows, as start-up does.
// Run: build/default/bench/settings_tabs_bench (QT_QPA_PLATFORM=offscreen or a display).
#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include "core/app/app_context.h"
#include "ui/main_window.h"
#include "ui/settings/settings_scroll_tabs.h"
#include "ui/settings/settings_editor_tab.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppContext context;
    MainWindow window(context);
    SettingsScrollTabs& tabs = *window.settings_scroll;
    const auto no_writer = [](const IniValueMap&, const PathTable&, const Log&) { return IniSaveResult{}; };

    QElapsedTimer timer;
    timer.start();
    new SettingsEditorTab(context, {&GAME_CONFIG_OPTIONS, {}, {}, {}, {}, {}, {}, {}, no_writer}, {},
                          tabs.game_content, tabs.game_scroll_area, tabs.game_button_bar);
    new SettingsEditorTab(context, {&GAME_USER_SETTINGS_OPTIONS, {}, {}, {}, {}, {}, {}, {}, no_writer}, {},
                          tabs.usersettings_content, tabs.usersettings_scroll_area,
                          tabs.usersettings_button_bar);
    const qint64 built = timer.elapsed();
    window.show();
    QApplication::processEvents();
    const qint64 shown = timer.elapsed();
    QTextStream(stdout) << "build 197 rows: " << built << " ms; until first shown: " << shown << " ms\n";
    return 0;
}
