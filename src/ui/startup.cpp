#include "ui/startup.h"

#include <QApplication>

#include <system_error>

#include "core/app/app_dir.h"
#include "core/app/instance_lock.h"
#include "core/app/regular_expressions.h"
#include "core/ini/option_catalogue.h"
#include "ui/main_window.h"
#include "ui/program.h"
#include "ui/qt_message_boxes.h"

StartUpWork::StartUpWork() {
    try {
        thread_ = std::thread([] {
            game_ini_catalogue();
            game_user_settings_catalogue();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the catalogues are made when first asked for.
    }
}

StartUpWork::~StartUpWork() {
    if (thread_.joinable()) thread_.join();
}

int run_quorvane(int argc, char** argv) {
    interpret_regular_expressions();
    const StartUpWork work;
    QApplication app(argc, argv);

    AppContext context;
    context.paths = make_path_table(get_app_dir());
    QtMessageBoxes boxes;

    // A lock that cannot be taken for another reason (no temporary folder)
    // does not keep the operator from the tool.
    InstanceLock lock(context.paths.app_dir);
    if (lock.try_lock() == InstanceLock::Outcome::HeldByAnother) {
        boxes.error(QStringLiteral("错误"), QStringLiteral("另一个 Quorvane 已在管理此文件夹"));
        return 1;
    }

    Program program(context, boxes);
    MainWindow& window = program.window();
    boxes.set_parent(&window);
    window.show();
    return app.exec();
}
