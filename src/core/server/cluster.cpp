#include "core/server/cluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

#include "platform/file_write.h"

namespace {

bool id_character(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'_';
}

bool separator(QChar c) { return c == u'/' || c == u'\\'; }

// What is left of a root folder once its separator is gone: "" for "/" and
// "\", "C:" for "C:\". The game would read "C:" as the drive's current folder.
bool root_without_separator(const QString& folder) {
    return folder.isEmpty() || (folder.size() == 2 && folder[1] == u':' && folder[0].isLetter());
}

// Both separators on every system: the folder is written for the Windows
// command line, where a trailing backslash would escape the closing quote.
QString without_trailing_separators(QString folder) {
    while (!folder.isEmpty() && separator(folder.back())) folder.chop(1);
    return folder;
}

QString reason_text(const platform::FileError& error) {
    switch (error.kind) {
        case platform::FileErrorKind::NotFound: return QStringLiteral("路径不存在或无法访问");
        case platform::FileErrorKind::PermissionDenied: return QStringLiteral("没有写入权限");
        case platform::FileErrorKind::InUse: return QStringLiteral("文件被其他程序占用");
        case platform::FileErrorKind::DiskFull: return QStringLiteral("磁盘空间不足");
        case platform::FileErrorKind::IsADirectory:
        case platform::FileErrorKind::Other: break;
    }
    return QString::fromStdString(error.description);
}

}  // namespace

QString new_cluster_id() {
    static constexpr char16_t ALPHABET[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int LETTERS = static_cast<int>(std::size(ALPHABET)) - 1;
    QString id;
    for (int i = 0; i < 16; ++i) id += QChar(ALPHABET[QRandomGenerator::system()->bounded(LETTERS)]);
    return id;
}

QString default_cluster_dir(const QString& app_dir) {
    return QDir::toNativeSeparators(QDir(app_dir).filePath(QStringLiteral("cluster")));
}

bool in_cluster(const ServerSettings& settings) {
    return !settings.cluster_id.isEmpty() || !settings.cluster_dir.isEmpty();
}

QString cluster_folder(const ServerSettings& settings) {
    return without_trailing_separators(QDir::toNativeSeparators(settings.cluster_dir));
}

std::optional<QString> cluster_problem(const ServerSettings& settings) {
    const QString& id = settings.cluster_id;
    const QString& folder = settings.cluster_dir;
    if (id.isEmpty() && folder.isEmpty()) return std::nullopt;
    if (id.isEmpty()) return QStringLiteral("已填写集群文件夹但集群ID为空：请填写集群ID，或清空集群文件夹");
    // "default" is the game's own cluster of every server that names none.
    if (!std::all_of(id.begin(), id.end(), id_character) ||
        id.compare(QLatin1StringView("default"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("集群ID只能包含英文字母、数字、- 和 _");
    if (folder.isEmpty()) return QStringLiteral("已填写集群ID但集群文件夹为空：请填写集群文件夹，或清空集群ID");
    // The folder goes in quotes on the command line.
    if (folder.contains(u'"')) return QStringLiteral("集群文件夹不能包含 \"");
    if (std::any_of(folder.begin(), folder.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return QStringLiteral("集群文件夹不能包含控制字符");
    // The server runs in a folder of its own: a relative path would mean another place to it.
    if (!QDir::isAbsolutePath(QDir::fromNativeSeparators(folder)))
        return QStringLiteral("集群文件夹必须是完整路径，例如 D:\\ARK\\cluster");
    if (root_without_separator(cluster_folder(settings)))
        return QStringLiteral("集群文件夹不能是磁盘的根目录");
    return std::nullopt;
}

std::optional<QString> cluster_folder_problem(const QString& folder) {
    const auto problem = [&](const QString& reason) {
        return QStringLiteral("集群文件夹不可写：%1：%2").arg(QDir::toNativeSeparators(folder), reason);
    };
    const QString path = QDir::fromNativeSeparators(folder);
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) return problem(QStringLiteral("同名的文件已存在，不是文件夹"));
    if (const auto error = platform::create_folders(QDir::toNativeSeparators(path).toStdString()))
        return problem(reason_text(*error));
    // A name of its own: two servers of the cluster may start at once.
    const QString probe = QDir(path).filePath(
        QStringLiteral("quorvane-write-check-%1.tmp").arg(QRandomGenerator::system()->generate64(), 16, 16, QChar(u'0')));
    if (const auto error = platform::replace_file(QDir::toNativeSeparators(probe).toStdString(), "quorvane\n"))
        return problem(reason_text(*error));
    if (!QFile::remove(probe)) return problem(QStringLiteral("写入的测试文件无法删除"));
    return std::nullopt;
}
