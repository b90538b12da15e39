// The real tool's start-up on the application folder given as the argument,
// reporting its first paint.
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/qt_message_boxes.h"
#include "probe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    AppContext context;
    context.paths = make_path_table(QString::fromLocal8Bit(argv[1]));
    QtMessageBoxes boxes;
    Program program(context, boxes);
    MainWindow& window = program.window();
    boxes.set_parent(&window);
    FirstPaintProbe probe(&window);
    window.show();
    return app.exec();
}
