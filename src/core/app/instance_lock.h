#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// Keeps a second Quorvane off an application folder that one already
// manages: two tools on one folder would each start the server. The lock
// lives in the system's temporary folder, named after the folder it guards,
// and names the process that holds it, so a lock left by a tool that crashed
// or was killed is found stale and taken over. One per process.
class InstanceLock {
public:
    enum class Outcome { Acquired, HeldByAnother, Unavailable };

    explicit InstanceLock(const QString& app_dir);
    Outcome try_lock();
    // Where the lock file is.
    QString path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};
