// Holds the instance lock of an application folder, as a running tool does,
// until it is killed. Usage: instance_lock_holder APP_DIR READY_FILE
// READY_FILE is written once the lock is held.
#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include "core/app/instance_lock.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The arguments as Qt reads them: on Windows from the wide command line,
    // so folder names in any script arrive whole.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) return 2;
    InstanceLock lock(arguments[1]);
    if (lock.try_lock() != InstanceLock::Outcome::Acquired) return 1;
    QFile ready(arguments[2]);
    if (!ready.open(QIODevice::WriteOnly)) return 3;
    ready.close();
    for (;;) QThread::sleep(1);
}
