/*
 * Checks that a folder's lock keeps out another process for as long as that process lives, and
 * that a lock file left behind does not block the next tool. The first test needs a separate
 * holder program, because it has to be killed while it holds the lock. The second imitates a
 * leftover file within this process.
 */
#include "core/app/instance_lock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "platform/child_process.h"

namespace {

using namespace std::chrono_literals;
using Outcome = InstanceLock::Outcome;

// Another tool: a process that holds the lock of `folder` until it is killed.
std::unique_ptr<platform::ChildProcess> hold_lock(const QString& folder, const QString& ready) {
    // The holder gets the folder to lock and a file whose appearance tells that it is ready.
    // Without waiting for that file the test could try the lock before the holder has it. Null
    // means that it did not start or was not ready within 10 seconds.
    auto holder = platform::ChildProcess::start(
        INSTANCE_LOCK_HOLDER,
        {QDir::toNativeSeparators(folder).toStdString(), QDir::toNativeSeparators(ready).toStdString()}, {});
    if (!holder.process || !QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, 10000)) return nullptr;
    return std::move(holder.process);
}

TEST(InstanceLock, AToolOnTheFolderKeepsOthersOutHoweverThePathIsWrittenUntilItIsKilled) {
    QTemporaryDir temp;
    const QString folder = QDir(temp.path()).filePath(QStringLiteral("服务器 工具"));
    const QString other = QDir(temp.path()).filePath(QStringLiteral("another"));
    QDir().mkpath(folder);
    QDir().mkpath(other);
    auto holder = hold_lock(folder, QDir(temp.path()).filePath(QStringLiteral("ready")));
    ASSERT_TRUE(holder);

    // The same folder written plainly, with a slash at its end and with "/./" inside must all meet
    // the one lock.
    for (const QString& same : {folder, folder + QStringLiteral("/"), temp.path() + QStringLiteral("/./服务器 工具")})
        EXPECT_EQ(InstanceLock(same).try_lock(), Outcome::HeldByAnother) << same.toStdString();
    EXPECT_EQ(InstanceLock(other).try_lock(), Outcome::Acquired);

    // Made while the holder still lives but tried only after its end, so its path can be used to
    // look at the file left behind.
    InstanceLock lock(folder);
    ASSERT_EQ(holder->kill(), std::nullopt);
    // Killing only asks for the end; the lock can be counted on as free once the process has been
    // seen to end.
    ASSERT_EQ(holder->wait_for(10s).outcome, platform::ChildProcess::WaitResult::Outcome::Ended);
    // The killed tool's lock file is still there; its holder is not.
    EXPECT_TRUE(QFileInfo::exists(lock.path()));
    EXPECT_EQ(lock.try_lock(), Outcome::Acquired);
}

TEST(InstanceLock, ALockLeftByAnEarlierProcessWithThisProcesssIdIsTakenOver) {
    QTemporaryDir temp;
    QByteArray left_behind;
    QString path;
    {
        // The inner block ends this lock's life. Its file is read while the lock is held, since
        // those bytes name this very process as the holder.
        InstanceLock earlier(temp.path());
        ASSERT_EQ(earlier.try_lock(), Outcome::Acquired);
        path = earlier.path();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        left_behind = file.readAll();
    }
    // As if that process had died without unlocking and this one got its id.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(left_behind);
    file.close();

    // The file names a process that is running, namely this one, so checking only whether that
    // process id is alive would refuse the lock.
    EXPECT_EQ(InstanceLock(temp.path()).try_lock(), Outcome::Acquired);
}

}  // namespace
