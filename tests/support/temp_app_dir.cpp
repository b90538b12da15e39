#include "support/temp_app_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempAppDir::TempAppDir() {
    root_ = QDir(temp_.path()).filePath(QStringLiteral("服务器 工具"));
    QDir().mkpath(root_);
    context.paths = make_path_table(root_);
    // No test reaches the machine's Task Scheduler: nothing lies here unless
    // a test puts its fake schtasks there.
    context.paths.schtasks_program = QDir(temp_.path()).filePath(QStringLiteral("system/schtasks.exe"));
    context.log.attach([this](const QString& line) { log_lines << line; });
    // Plenty of room, whatever the machine running the tests has left.
    context.free_space = [](const QString&) -> std::optional<qint64> { return GENEROUS_FREE_SPACE; };
}

QString TempAppDir::path(const QString& relative) const {
    return QDir(root_).filePath(relative);
}

void TempAppDir::write(const QString& relative, const QByteArray& bytes) const {
    const QString target = path(relative);
    QDir().mkpath(QFileInfo(target).path());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write test file");
}

QByteArray TempAppDir::read(const QString& relative) const {
    QFile file(path(relative));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}
