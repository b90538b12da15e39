// get_folder_size on a folder: prints the byte count and the fastest of a few
// warm walks, for comparison with `du -sb` on the same tree.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

#include "core/monitor/folder_size.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    std::uint64_t bytes = get_folder_size(folder);  // warms the caches
    qint64 best = -1;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        bytes = get_folder_size(folder);
        const qint64 ns = timer.nsecsElapsed();
        best = best < 0 ? ns : std::min(best, ns);
    }
    std::printf("bytes %llu\nwalk_ns %lld\n", static_cast<unsigned long long>(bytes), static_cast<long long>(best));
    return 0;
}
