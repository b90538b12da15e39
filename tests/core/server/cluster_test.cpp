/*
 * Checks what a cluster needs before a server can join it: a fresh id, a default folder and a
 * folder that can be written to. The id and folder proposals are passed on to
 * launch_options_problem, so that what is generated is also accepted at a start. The folder tests
 * work on real directories in a temporary place and compare the whole refusal text, where no value
 * means no problem.
 */
#include "core/server/cluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

#include "core/server/launch_command.h"
#include "support/qt_print.h"
#include "support/system_kind.h"

namespace {

TEST(Cluster, ANewIdIsSixteenLettersOrDigitsThatAStartTakesAndNeverTheSameTwice) {
    std::set<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString id = new_cluster_id();
        ASSERT_EQ(id.size(), 16) << id.toStdString();
        for (const QChar c : id)
            EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'));
        ServerSettings settings;
        settings.cluster_id = id;
        // Built on the root path to be absolute on every system, with a drive letter on Windows.
        settings.cluster_dir = default_cluster_dir(QDir::rootPath() + QStringLiteral("ARK"));
        EXPECT_EQ(launch_options_problem(settings), std::nullopt);
        seen.insert(id);
    }
    // The set drops duplicates, so 50 entries mean that all 50 ids differ.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(Cluster, TheNewFolderLiesInTheApplicationFolderInTheSystemsSeparators) {
    EXPECT_EQ(default_cluster_dir(QStringLiteral("/srv/服务器 工具")),
              QDir::toNativeSeparators(QStringLiteral("/srv/服务器 工具/cluster")));
}

// The folder is created when missing and left as it was found: no probe stays.
TEST(ClusterFolder, AMissingFolderIsCreatedAndLeftEmpty) {
    QTemporaryDir temp;
    const QString folder = QDir::toNativeSeparators(temp.filePath(QStringLiteral("集群 文件夹/深/cluster")));
    EXPECT_EQ(cluster_folder_problem(folder), std::nullopt);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Hidden and system entries are included, since a leftover probe could otherwise go unnoticed.
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    // Again, now that it exists, and with what travellers left in it.
    QFile kept(QDir(folder).filePath(QStringLiteral("traveller")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    EXPECT_EQ(cluster_folder_problem(folder), std::nullopt);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("traveller")});
}

TEST(ClusterFolder, AFileInTheFoldersPlaceIsRefused) {
    QTemporaryDir temp;
    const QString folder = QDir::toNativeSeparators(temp.filePath(QStringLiteral("cluster")));
    QFile file(folder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(cluster_folder_problem(folder),
              QStringLiteral("集群文件夹不可写：%1：同名的文件已存在，不是文件夹").arg(folder));
}

TEST(ClusterFolder, AFolderThatCannotBeCreatedIsRefusedWithTheReason) {
    if (on_windows()) GTEST_SKIP() << "a read-only attribute does not keep anyone from writing into a Windows folder";
    QTemporaryDir temp;
    const QString parent = temp.filePath(QStringLiteral("只读"));
    ASSERT_TRUE(QDir().mkpath(parent));
    // Reading and entering stay allowed; only writing is taken away.
    ASSERT_TRUE(QFile::setPermissions(parent, QFile::ReadOwner | QFile::ExeOwner));
    // Gives the write permission back on every way out, including a skip or a failed assertion.
    // Declared after `temp`, it is destroyed first, so the temporary folder can then be removed.
    struct Writable {
        QString path;
        ~Writable() { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
    } restore{parent};
    // Has to come after the permissions were changed, as it asks whether they have any effect on
    // this account.
    if (QFileInfo(parent).isWritable()) GTEST_SKIP() << "this account writes into read-only folders (root)";

    const QString missing = QDir::toNativeSeparators(parent + QStringLiteral("/cluster"));
    EXPECT_EQ(cluster_folder_problem(missing),
              QStringLiteral("集群文件夹不可写：%1：没有写入权限").arg(missing));
    // The refused attempt leaves nothing behind.
    EXPECT_FALSE(QFileInfo::exists(missing));
    // One that exists but refuses new files.
    EXPECT_EQ(cluster_folder_problem(QDir::toNativeSeparators(parent)),
              QStringLiteral("集群文件夹不可写：%1：没有写入权限").arg(QDir::toNativeSeparators(parent)));
}

}  // namespace
