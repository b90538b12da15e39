#include "core/app/instance_lock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include "platform/process_search.h"

namespace {

QString folder_key(const QString& app_dir) {
    const QFileInfo info(app_dir);
    QString path = QDir::cleanPath(info.exists() ? info.canonicalFilePath() : info.absoluteFilePath());
    if (platform::file_names_ignore_case()) path = path.toCaseFolded();
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

// The lock names its machine by the host name, or on Windows by the
// computer name.
bool names_this_machine(const QString& host) {
    return host.isEmpty() || host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0 ||
           host.compare(qEnvironmentVariable("COMPUTERNAME"), Qt::CaseInsensitive) == 0;
}

}  // namespace

InstanceLock::InstanceLock(const QString& app_dir)
    : path_(QDir(QDir::tempPath()).filePath(QStringLiteral("quorvane-%1.lock").arg(folder_key(app_dir)))),
      lock_(std::make_unique<QLockFile>(path_)) {
    // Only a dead holder makes a lock stale, never its age: a tool may run for months.
    lock_->setStaleLockTime(0);
}

InstanceLock::Outcome InstanceLock::try_lock() {
    if (lock_->tryLock(0)) return Outcome::Acquired;
    if (lock_->error() != QLockFile::LockFailedError) return Outcome::Unavailable;
    // A lock that names this very process was left by an earlier one that
    // had the same id (ids come round again, after a restart of the machine
    // too, and the temporary folder stays): no tool holds it.
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock_->getLockInfo(&pid, &host, &application) && pid == QCoreApplication::applicationPid() &&
        names_this_machine(host) && lock_->removeStaleLockFile() && lock_->tryLock(0))
        return Outcome::Acquired;
    return Outcome::HeldByAnother;
}
