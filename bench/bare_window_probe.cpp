// The reference for start-up time and memory: a bare Qt window of the same
// shape (a window with a tab control and a plain text area).
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "probe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* tabs = new QTabWidget;
    for (const char* title : {"one", "two", "three"}) tabs->addTab(new QWidget, QString::fromUtf8(title));
    layout->addWidget(tabs, 1);
    layout->addWidget(new QPlainTextEdit);
    window.setCentralWidget(central);
    window.resize(900, 700);
    FirstPaintProbe probe(&window);
    window.show();
    return app.exec();
}
