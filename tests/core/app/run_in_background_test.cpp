#include "core/app/run_in_background.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <memory>

namespace {

// A save's confirmation takes its first look in the background before
// SaveWorld is sent; backups and update checks of other servers block there
// for minutes, more of them than the machine has cores.
TEST(RunInBackground, ShortWorkNeverWaitsBehindLongWorkOfWhicheverNumber) {
    QObject owner;
    auto release = std::make_shared<QSemaphore>();
    const int long_work = 2 * QThread::idealThreadCount() + 2;
    for (int i = 0; i < long_work; ++i)
        run_in_background(
            &owner,
            [release] {
                release->acquire();
                return 0;
            },
            [](int) {});

    QEventLoop loop;
    bool done = false;
    run_in_background(
        &owner, [] { return 42; },
        [&](int answer) {
            done = answer == 42;
            loop.quit();
        });
    // Only a guard against hanging for ever: the short work ends at once.
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(done);

    release->release(long_work);
    background_threads().waitForDone();
}

}  // namespace
