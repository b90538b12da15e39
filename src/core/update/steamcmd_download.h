#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

// steamcmd fetched by the tool: Valve's zip (or a mirror's, from config.json)
// downloaded and unpacked into the application folder's steamcmd folder.
// That folder is shared by the servers and may already hold their installs
// and saves (steamapps/): only the zip's own entries are written there, each
// put in place whole, steamcmd.exe last, and a zip with anything for
// steamapps/ is refused whole. A failure or a cancel leaves no temporary
// file, no unpacking folder and no steamcmd.exe of its own behind.

struct SteamcmdDownloadLimits {
    // No byte for this long (before the answer too) ends the download.
    std::chrono::milliseconds stall{60'000};
    // Valve's zip is about 4 MB.
    qint64 max_zip_bytes = 20 * 1024 * 1024;
    // All entries together, unpacked: a zip bomb stops here.
    qint64 max_unpacked_bytes = 100 * 1024 * 1024;
    int max_entries = 1000;
    int max_redirects = 5;
};

// Unpacks the zip at `zip_path` into `steamcmd_dir` (which exists): every
// entry's name is checked (core/zip/entry_names.h, and none may lie below
// steamapps/, in any case) and the sizes against `limits` before anything is
// written; the entries are written into an unpacking folder inside
// `steamcmd_dir` and then moved into place. The zip must hold steamcmd.exe at
// its top. The reason it failed (Chinese), or
// empty. Blocks: call it off the UI thread. `cancel`, set from another thread,
// ends it soon, leaving nothing behind.
QString unpack_steamcmd_zip(const QString& zip_path, const QString& steamcmd_dir, const SteamcmdDownloadLimits& limits,
                            const std::atomic<bool>* cancel = nullptr);

// One download of steamcmd, on a thread of its own: the network transfer
// (Qt Network, which lives and dies on that thread) and the unpacking never
// hold up the thread that owns this object, which hears of them through its
// signals, in order. Destroying it cancels what is under way and returns once
// its thread has cleaned up.
class SteamcmdDownload : public QObject {
    Q_OBJECT
public:
    SteamcmdDownload(QString url, QString steamcmd_dir, SteamcmdDownloadLimits limits = {},
                     QObject* parent = nullptr);
    ~SteamcmdDownload() override;

    // Once; the outcome comes as `finished`.
    void start();

signals:
    // Bytes of the zip so far, of `total` (-1 when the server did not say);
    // a few times a second at most, and once at the end of the transfer.
    void progress(qint64 received, qint64 total);
    // The zip is whole; unpacking begins.
    void unpacking();
    // Empty on success; otherwise why, in Chinese ("服务器返回 HTTP 404", ...).
    void finished(const QString& failure);

private:
    class Thread;
    std::unique_ptr<Thread> thread_;
    bool started_ = false;
};
