#include "core/app/instance_lock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "platform/child_process.h"

namespace {

using namespace std::chrono_literals;
using Outcome = InstanceLock::Outcome;

TEST(InstanceLock, OneToolPerFolderHoweverThePathIsWritten) {
    QTemporaryDir temp;
    const QString folder = QDir(temp.path()).filePath(QStringLiteral("服务器 工具"));
    const QString other = QDir(temp.path()).filePath(QStringLiteral("another"));
    QDir().mkpath(folder);
    QDir().mkpath(other);

    InstanceLock first(folder);
    ASSERT_EQ(first.try_lock(), Outcome::Acquired);
    for (const QString& same : {folder, folder + QStringLiteral("/"), temp.path() + QStringLiteral("/./服务器 工具")}) {
        EXPECT_EQ(InstanceLock(same).try_lock(), Outcome::HeldByAnother) << same.toStdString();
    }
    EXPECT_EQ(InstanceLock(other).try_lock(), Outcome::Acquired);
}

TEST(InstanceLock, AToolThatWasKilledLeavesALockTheNextOneTakesOver) {
    QTemporaryDir temp;
    const QString folder = temp.path();
    const QString ready = QDir(temp.path()).filePath(QStringLiteral("ready"));
    auto holder = platform::ChildProcess::start(INSTANCE_LOCK_HOLDER,
                                                {QDir::toNativeSeparators(folder).toStdString(),
                                                 QDir::toNativeSeparators(ready).toStdString()},
                                                {});
    ASSERT_TRUE(holder.process) << holder.error;
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, 10000));

    InstanceLock lock(folder);
    EXPECT_EQ(lock.try_lock(), Outcome::HeldByAnother);
    EXPECT_TRUE(QFileInfo::exists(lock.path()));

    ASSERT_EQ(holder.process->kill(), std::nullopt);
    ASSERT_EQ(holder.process->wait_for(10s).outcome, platform::ChildProcess::WaitResult::Outcome::Ended);
    // The killed tool's lock file is still there; its holder is not.
    EXPECT_TRUE(QFileInfo::exists(lock.path()));
    EXPECT_EQ(lock.try_lock(), Outcome::Acquired);
}

}  // namespace
