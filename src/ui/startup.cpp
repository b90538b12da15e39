#include "ui/startup.h"

#include <QApplication>

#include "core/app/app_dir.h"
#include "ui/main_window.h"
#include "ui/qt_message_boxes.h"

int run_quorvane(int argc, char** argv) {
    QApplication app(argc, argv);

    AppContext context;
    context.paths = make_path_table(get_app_dir());
    QtMessageBoxes boxes;
    context.boxes = &boxes;

    MainWindow window(context);
    boxes.set_parent(&window);
    window.show();
    return app.exec();
}
