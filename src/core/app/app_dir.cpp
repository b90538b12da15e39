/*
 * Finds the application folder by looking for a configuration file beside the executable, and
 * otherwise climbs: /opt/tool/build/bin gives /opt/tool.
 */
#include "core/app/app_dir.h"

#include <QDir>
#include <QFileInfo>

#include "platform/executable_dir.h"

namespace {

QString parent_folder(const QString& folder) {
    // Stops the climb at a root: from /bin the first step gives /, and the second stays there.
    if (QDir(folder).isRoot()) return folder;
    return QFileInfo(folder).path();
}

}  // namespace

QString get_app_dir(const QString& executable_dir) {
    // A trailing slash has to go, since QFileInfo::path() would spend one of the two climbs on
    // removing it.
    const QString exe_dir = QDir::cleanPath(QDir::fromNativeSeparators(executable_dir));
    const QDir dir(exe_dir);
    if (QFileInfo::exists(dir.filePath(QStringLiteral("utils/config.json"))) ||
        QFileInfo::exists(dir.filePath(QStringLiteral("config.json"))))
        return exe_dir;
    return parent_folder(parent_folder(exe_dir));
}

QString get_app_dir() {
    return get_app_dir(QString::fromStdString(platform::executable_dir()));
}
