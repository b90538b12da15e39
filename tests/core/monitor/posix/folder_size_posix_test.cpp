#include "core/monitor/folder_size.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/monitor/folder_size_fixture.h"

namespace {

// Links and modes as POSIX has them; the platform tests cover Windows links and junctions.
class FolderSizePosix : public FolderSize {
protected:
    void link(const QString& target, const QString& relative) const {
        ASSERT_EQ(symlink(target.toUtf8().constData(), path(relative).toUtf8().constData()), 0);
    }
};

TEST_F(FolderSizePosix, DoesNotEnterLinkedFoldersButCountsLinkedFiles) {
    file(QStringLiteral("own.bin"), 10);
    const QString outside = QDir(temp_.path()).filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QFile big(QDir(outside).filePath(QStringLiteral("big.bin")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(1000000));
    big.close();
    link(outside, QStringLiteral("linked folder"));
    link(QStringLiteral(".."), QStringLiteral("loop"));  // would never end if entered
    link(big.fileName(), QStringLiteral("linked file"));
    link(QStringLiteral("/nonexistent/gone"), QStringLiteral("dangling"));
    EXPECT_EQ(get_folder_size(root_), 1000010u);
}

// Root reads every folder, so the walk runs in a child process as an ordinary
// user, for whom a folder of mode 000 cannot be listed.
TEST_F(FolderSizePosix, PassesOverAFolderThatCannotBeListed) {
    file(QStringLiteral("readable/a.bin"), 7);
    file(QStringLiteral("closed/hidden.bin"), 1000);
    file(QStringLiteral("z.bin"), 5);
    ASSERT_EQ(get_folder_size(root_), 1012u);

    for (const QString& folder : {temp_.path(), root_, path(QStringLiteral("readable"))})
        ASSERT_EQ(chmod(folder.toUtf8().constData(), 0755), 0);
    ASSERT_EQ(chmod(path(QStringLiteral("closed")).toUtf8().constData(), 0), 0);

    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::uint64_t size = ~0ull;
        if (setgid(65534) == 0 && setuid(65534) == 0) size = get_folder_size(root_);
        [[maybe_unused]] auto written = write(channel[1], &size, sizeof size);
        _exit(0);
    }
    close(channel[1]);
    std::uint64_t size = 0;
    EXPECT_EQ(read(channel[0], &size, sizeof size), static_cast<ssize_t>(sizeof size));
    close(channel[0]);
    waitpid(child, nullptr, 0);
    chmod(path(QStringLiteral("closed")).toUtf8().constData(), 0755);
    EXPECT_EQ(size, 12u);
}

}  // namespace
