/*
 * Judges the place an install is to go to: whether the drive has room for the build, and whether
 * the path lies in a OneDrive folder. The space check refuses only on known figures; without an
 * existing folder, a probe or an answer from it, there is no refusal. The OneDrive check compares
 * path text alone and does not touch the disk.
 */
#include "core/update/install_space.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "core/monitor/folder_size.h"

namespace {

constexpr double GIB = 1024.0 * 1024.0 * 1024.0;

QString gigabytes(qint64 bytes) { return QString::number(static_cast<double>(bytes) / GIB, 'f', 1); }

// Either separator, whatever system reads it: the environment's folders are Windows paths.
QString comparable(QString path) { return QDir::cleanPath(path.replace(u'\\', u'/')); }

}  // namespace

// Climbs towards the root, as the server folder may not have been made yet: for C:/a/b/c with only
// C:/a present it gives C:/a. The root is its own parent, which ends the loop; if even that is
// missing the result is empty.
QString nearest_existing_folder(const QString& path) {
    QString at = QDir::cleanPath(QDir(path).absolutePath());
    for (;;) {
        if (QFileInfo(at).isDir()) return at;
        const QString parent = QFileInfo(at).path();
        if (parent == at || parent.isEmpty()) return {};
        at = parent;
    }
}

std::optional<QString> install_space_refusal(const PathTable& paths, std::optional<qint64> build_bytes,
                                             const FreeSpaceProbe& free_space) {
    const QString folder = nearest_existing_folder(paths.server_dir);
    if (folder.isEmpty() || !free_space) return std::nullopt;
    const std::optional<qint64> available = free_space(folder);
    if (!available) return std::nullopt;
    const qint64 build = build_bytes.value_or(UNKNOWN_INSTALL_BYTES);
    // Only a size the build needs is walked for: the install replaces its own files.
    if (*available >= build) return std::nullopt;
    const auto occupied = static_cast<qint64>(get_folder_size(paths.server_dir));
    // With a build of 20 GB, 12 free and 10 already occupied, 10 are needed and the install may go
    // on. With 5 occupied, 15 are needed and it is refused. A folder larger than the build needs
    // nothing more.
    const qint64 need = std::max<qint64>(0, build - occupied);
    if (*available >= need) return std::nullopt;
    return QStringLiteral("磁盘空间不足：需要 %1 GB，可用 %2 GB").arg(gigabytes(need), gigabytes(*available));
}

bool in_onedrive_folder(const QString& path, const QStringList& onedrive_folders) {
    const QString clean = comparable(path);
    // A folder whose name merely begins with OneDrive counts, at any depth, even when the
    // environment names none.
    for (const QString& part : clean.split(u'/', Qt::SkipEmptyParts))
        if (part.startsWith(QStringLiteral("OneDrive"), Qt::CaseInsensitive)) return true;
    for (const QString& folder : onedrive_folders) {
        const QString root = comparable(folder);
        if (root.isEmpty() || root == QStringLiteral(".")) continue;
        // The '/' after the root keeps D:/Sync from claiming D:/Sync2/server.
        if (clean.compare(root, Qt::CaseInsensitive) == 0 ||
            clean.startsWith(root + u'/', Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QStringList onedrive_folders_from_environment() {
    QStringList folders;
    // Two variables may name the same folder; the repeat is kept, as in_onedrive_folder() stops at
    // the first match.
    for (const char* name : {"OneDrive", "OneDriveConsumer", "OneDriveCommercial"}) {
        const QString folder = qEnvironmentVariable(name);
        if (!folder.isEmpty()) folders << folder;
    }
    return folders;
}
