// The real tool's start-up on the application folder given as the argument,
// reporting its first paint. With "--settled" after it, the peak memory is
// taken once every server of the list has its view, not at the first paint.
#include "core/servers/server_list.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/qt_message_boxes.h"
#include "ui/startup.h"
#include "probe.h"

int main(int argc, char** argv) {
    // As the tool starts (ui/startup.cpp).
    const StartUpWork work;
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const bool settled = argc > 2 && QByteArray(argv[2]) == "--settled";
    AppContext context;
    context.paths = make_path_table(QString::fromLocal8Bit(argv[1]));
    QtMessageBoxes boxes;
    Program program(context, boxes);
    MainWindow& window = program.window();
    boxes.set_parent(&window);
    std::function<bool()> all_views;
    if (settled)
        all_views = [&program, &window] {
            for (int i = 0; i < program.servers().size(); ++i)
                if (!window.view_of(program.servers().at(i))) return false;
            return true;
        };
    FirstPaintProbe probe(&window, all_views);
    window.show();
    return app.exec();
}
