#include "core/update/steamcmd_download.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/config/config_values.h"
#include "core/zip/zip_reader.h"
#include "platform/file_write.h"
#include "platform/utf8_path.h"

namespace {

const QString STEAMCMD_EXE = QStringLiteral("steamcmd.exe");
// What a download leaves in the steamcmd folder while it runs. A tool that
// was killed part-way leaves them for good: the next download removes them.
const QString DOWNLOAD_PREFIX = QStringLiteral(".steamcmd-download-");
const QString UNPACK_PREFIX = QStringLiteral(".steamcmd-unpack-");

QString native(const QString& path) { return QDir::toNativeSeparators(path); }
QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }
QString not_a_zip() { return QStringLiteral("不是有效的 zip 文件"); }
QString cancelled() { return QStringLiteral("已取消"); }
QString cannot_write(const QString& path, const QString& why) {
    return QStringLiteral("无法写入 %1：%2").arg(native(path), why);
}

void remove_leftovers(const QString& steamcmd_dir) {
    const QDir dir(steamcmd_dir);
    const QStringList names = dir.entryList({DOWNLOAD_PREFIX + u'*', UNPACK_PREFIX + u'*'},
                                            QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

// What went wrong with the zip, told as the download's trouble: whatever is
// wrong with its bytes, it is not the zip asked for.
QString download_words(const ZipFailure& failure, const SteamcmdDownloadLimits& limits) {
    switch (failure.problem) {
        case ZipProblem::Missing:
        case ZipProblem::CannotOpen:
        case ZipProblem::Damaged:
        case ZipProblem::CannotRead:
            return not_a_zip();
        case ZipProblem::UnsafeName:
            return QStringLiteral("zip 中含有不安全的文件名：") + failure.detail;
        case ZipProblem::TooManyEntries:
            return QStringLiteral("zip 中的文件过多（超过 %1 个）").arg(limits.max_entries);
        case ZipProblem::TooLarge:
            return QStringLiteral("解压后的文件超过 %1 MB").arg(megabytes(limits.max_unpacked_bytes));
        case ZipProblem::CannotWrite:
            return failure.detail;
        case ZipProblem::Cancelled:
            return cancelled();
    }
    return not_a_zip();
}

// The steamcmd folder also holds the servers' installs and their saves, below
// steamapps/: the zip may bring only steamcmd's own files. Windows finds
// names without regard to case, and a folder by its short 8.3 name too
// (STEAMA~1), so a first part in that form is no name of steamcmd's either.
bool is_steamcmd_file(const QString& name) {
    const QString top = QString(name).replace(u'\\', u'/').section(u'/', 0, 0);
    if (top.compare(QStringLiteral("steamapps"), Qt::CaseInsensitive) == 0) return false;
    static const QRegularExpression short_name(QStringLiteral("~[0-9]"));
    return !top.contains(short_name);
}

QString rename_over(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(platform::path_from_utf8(from.toStdString()),
                            platform::path_from_utf8(to.toStdString()), error);
    return error ? QString::fromLocal8Bit(error.message().c_str()) : QString();
}

// Writes one entry whole, below `root`, checking its length and CRC as it reads.
QString extract(ZipReader& reader, const ZipReader::Entry& entry, const QString& root,
                const SteamcmdDownloadLimits& limits) {
    const QString path = QDir(root).filePath(entry.name);
    if (entry.folder())
        return QDir().mkpath(path) ? QString() : cannot_write(path, QStringLiteral("无法创建文件夹"));
    if (!QDir().mkpath(QFileInfo(path).path())) return cannot_write(path, QStringLiteral("无法创建文件夹"));
    if (const auto failure = reader.write_file(entry, path)) return download_words(*failure, limits);
    // On the disk before the rename that shows it: never a steamcmd.exe that a power cut emptied.
    if (const auto flushed = platform::flush_to_disk(native(path).toStdString()))
        return cannot_write(path, QString::fromStdString(flushed->description));
    return {};
}

}  // namespace

QString unpack_steamcmd_zip(const QString& zip_path, const QString& steamcmd_dir,
                            const SteamcmdDownloadLimits& limits, const std::atomic<bool>* cancel) {
    ZipReader reader(ZipLimits{limits.max_entries, limits.max_unpacked_bytes}, cancel);
    if (const auto failure = reader.open(zip_path)) return download_words(*failure, limits);
    std::vector<ZipReader::Entry> entries = reader.entries();
    // Every entry is judged before any is written: a refused one leaves the folder as it was.
    for (const ZipReader::Entry& entry : entries)
        if (!is_steamcmd_file(entry.name))
            return QStringLiteral("steamcmd 压缩包含有不属于 steamcmd 的文件：") + entry.name;
    const bool has_steamcmd = std::any_of(entries.begin(), entries.end(),
                                          [](const ZipReader::Entry& e) { return e.name == STEAMCMD_EXE; });
    if (!has_steamcmd) return QStringLiteral("zip 中没有 steamcmd.exe");
    // steamcmd.exe goes in last: a failure on the way leaves none that looks usable.
    std::stable_partition(entries.begin(), entries.end(),
                          [](const ZipReader::Entry& e) { return e.name != STEAMCMD_EXE; });

    QTemporaryDir staging(QDir(steamcmd_dir).filePath(UNPACK_PREFIX + QStringLiteral("XXXXXX")));
    if (!staging.isValid()) return cannot_write(steamcmd_dir, staging.errorString());
    for (const ZipReader::Entry& entry : entries)
        if (QString error = extract(reader, entry, staging.path(), limits); !error.isEmpty()) return error;
    if (cancel && cancel->load()) return cancelled();

    // Only the zip's own names are touched; the servers' steamapps/ is none of them.
    const QDir target(steamcmd_dir);
    for (const ZipReader::Entry& entry : entries) {
        const QString to = target.filePath(entry.name);
        if (entry.folder()) {
            if (!QDir().mkpath(to)) return cannot_write(to, QStringLiteral("无法创建文件夹"));
            continue;
        }
        if (!QDir().mkpath(QFileInfo(to).path())) return cannot_write(to, QStringLiteral("无法创建文件夹"));
        if (const QString why = rename_over(QDir(staging.path()).filePath(entry.name), to); !why.isEmpty())
            return cannot_write(to, why);
    }
    return {};
}

// The transfer, on the download's thread: everything here is made, used and
// destroyed there.
class DownloadWorker : public QObject {
    Q_OBJECT
public:
    DownloadWorker(QString url, QString steamcmd_dir, SteamcmdDownloadLimits limits, const std::atomic<bool>& cancel)
        : url_text_(std::move(url)), steamcmd_dir_(std::move(steamcmd_dir)), limits_(limits), cancel_(cancel) {
        stall_.setSingleShot(true);
        stall_.setInterval(limits_.stall);
        connect(&stall_, &QTimer::timeout, this, [this] {
            fail(QStringLiteral("%1 秒内没有收到数据").arg(QString::number(limits_.stall.count() / 1000.0)));
        });
    }

    bool ended() const { return ended_; }

    void begin() {
        const Parsed<QUrl> url = parse_download_url(url_text_);
        if (!url.ok()) return fail(url.error);
        made_folder_ = !QFileInfo::exists(steamcmd_dir_);
        if (!QDir().mkpath(steamcmd_dir_))
            return fail(QStringLiteral("无法创建文件夹 %1").arg(native(steamcmd_dir_)));
        remove_leftovers(steamcmd_dir_);
        zip_ = std::make_unique<QTemporaryFile>(QDir(steamcmd_dir_).filePath(DOWNLOAD_PREFIX + QStringLiteral("XXXXXX")));
        if (!zip_->open()) return fail(cannot_write(zip_->fileTemplate(), zip_->errorString()));

        manager_ = std::make_unique<QNetworkAccessManager>();
        QNetworkRequest request(url.value);
        // Qt follows http(s) only, and never from https down to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setMaximumRedirectsAllowed(limits_.max_redirects);
        // The bytes as sent: their count is the one Content-Length gives.
        request.setRawHeader("Accept-Encoding", "identity");
        reply_ = manager_->get(request);
        reply_->setReadBufferSize(1 << 20);
        connect(reply_, &QNetworkReply::metaDataChanged, this, &DownloadWorker::on_answer);
        connect(reply_, &QNetworkReply::readyRead, this, &DownloadWorker::on_bytes);
        connect(reply_, &QNetworkReply::redirected, this, &DownloadWorker::on_redirect);
        connect(reply_, &QNetworkReply::finished, this, &DownloadWorker::on_finished);
        since_report_.start();
        stall_.start();
    }

    // The owner has gone: whatever is under way stops and leaves nothing behind.
    void abandon() {
        if (ended_) return;
        ended_ = true;
        clean_up();
    }

signals:
    void progress(qint64 received, qint64 total);
    void unpacking();
    void finished(const QString& failure);

private:
    int status() const { return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
    QString http_failure() const { return QStringLiteral("服务器返回 HTTP %1").arg(status()); }
    QString too_large() const { return QStringLiteral("文件超过 %1 MB").arg(megabytes(limits_.max_zip_bytes)); }

    // The answer's head: a refusal is known before its body comes. Qt goes on
    // handling the head after this returns, so the reply is stopped from the
    // event loop; should it end first, it ends with the same reason.
    void on_answer() {
        stall_.start();
        const int code = status();
        if (code >= 300 && code < 400) return;  // a redirect: its own body does not count
        if (code >= 400) return fail_soon(http_failure());
        bool known = false;
        const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        expected_ = known ? length : -1;
        if (expected_ > limits_.max_zip_bytes) fail_soon(too_large());
    }

    void fail_soon(const QString& why) {
        QMetaObject::invokeMethod(this, [this, why] { fail(why); }, Qt::QueuedConnection);
    }

    void on_redirect() { stall_.start(); }

    // Where the refused redirect pointed, as its answer's Location says.
    QString redirect_target() const {
        const QUrl target = QUrl::fromEncoded(reply_->rawHeader("Location"));
        return reply_->url().resolved(target).toString();
    }

    void on_bytes() {
        if (ended_) return;
        stall_.start();
        char buffer[64 * 1024];
        for (;;) {
            const qint64 got = reply_->read(buffer, sizeof buffer);
            if (got <= 0) break;
            received_ += got;
            if (received_ > limits_.max_zip_bytes) return fail(too_large());
            if (zip_->write(buffer, got) != got) return fail(cannot_write(zip_->fileName(), zip_->errorString()));
        }
        if (since_report_.elapsed() >= 200) {
            since_report_.restart();
            emit progress(received_, expected_);
        }
    }

    void on_finished() {
        if (ended_) return;
        on_bytes();
        if (ended_) return;
        stall_.stop();
        const int code = status();
        const bool short_body = expected_ >= 0 && received_ != expected_;
        if (code >= 400) return fail(http_failure());
        if (short_body) return fail(QStringLiteral("下载不完整"));
        switch (reply_->error()) {
            case QNetworkReply::TooManyRedirectsError: return fail(QStringLiteral("重定向次数过多"));
            case QNetworkReply::ProtocolUnknownError: return fail(QStringLiteral("网址无效：") + redirect_target());
            case QNetworkReply::InsecureRedirectError:
                return fail(QStringLiteral("不安全的重定向（https 转到 http）：") + redirect_target());
            default: break;
        }
        if (reply_->error() != QNetworkReply::NoError) return fail(QStringLiteral("网络错误：") + reply_->errorString());
        if (code != 200) return fail(http_failure());
        emit progress(received_, expected_);
        if (!zip_->flush()) return fail(cannot_write(zip_->fileName(), zip_->errorString()));
        zip_->close();
        emit unpacking();
        const QString failure = unpack_steamcmd_zip(zip_->fileName(), steamcmd_dir_, limits_, &cancel_);
        if (!failure.isEmpty()) return fail(failure);
        ended_ = true;
        zip_.reset();
        emit finished(QString());
        QThread::currentThread()->quit();
    }

    void fail(const QString& why) {
        if (ended_) return;
        ended_ = true;
        clean_up();
        emit finished(why);
        QThread::currentThread()->quit();
    }

    // The reply stops and goes with the manager, at the end of the thread.
    void clean_up() {
        stall_.stop();
        if (reply_) {
            disconnect(reply_, nullptr, this, nullptr);
            reply_->abort();
        }
        zip_.reset();
        if (made_folder_) QDir().rmdir(steamcmd_dir_);
    }

    const QString url_text_;
    const QString steamcmd_dir_;
    const SteamcmdDownloadLimits limits_;
    const std::atomic<bool>& cancel_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    QNetworkReply* reply_ = nullptr;  // the manager's child
    std::unique_ptr<QTemporaryFile> zip_;
    QTimer stall_;
    QElapsedTimer since_report_;
    qint64 received_ = 0;
    qint64 expected_ = -1;
    bool made_folder_ = false;
    bool ended_ = false;
};

class SteamcmdDownload::Thread : public QThread {
public:
    Thread(SteamcmdDownload& owner, QString url, QString steamcmd_dir, SteamcmdDownloadLimits limits)
        : owner_(owner), url_(std::move(url)), steamcmd_dir_(std::move(steamcmd_dir)), limits_(limits) {}

    std::atomic<bool> cancel{false};

protected:
    void run() override {
        DownloadWorker worker(url_, steamcmd_dir_, limits_, cancel);
        // Queued: the owner hears on its own thread, in the order things happened.
        connect(&worker, &DownloadWorker::progress, &owner_, &SteamcmdDownload::progress, Qt::QueuedConnection);
        connect(&worker, &DownloadWorker::unpacking, &owner_, &SteamcmdDownload::unpacking, Qt::QueuedConnection);
        connect(&worker, &DownloadWorker::finished, &owner_, &SteamcmdDownload::finished, Qt::QueuedConnection);
        worker.begin();
        if (!worker.ended() && !cancel.load()) exec();
        worker.abandon();
    }

private:
    SteamcmdDownload& owner_;
    const QString url_;
    const QString steamcmd_dir_;
    const SteamcmdDownloadLimits limits_;
};

SteamcmdDownload::SteamcmdDownload(QString url, QString steamcmd_dir, SteamcmdDownloadLimits limits, QObject* parent)
    : QObject(parent), thread_(std::make_unique<Thread>(*this, std::move(url), std::move(steamcmd_dir), limits)) {}

SteamcmdDownload::~SteamcmdDownload() {
    // An unpacking under way sees the flag; a transfer ends with the thread's event loop.
    thread_->cancel.store(true);
    thread_->quit();
    thread_->wait();
}

void SteamcmdDownload::start() {
    if (std::exchange(started_, true)) return;
    thread_->start();
}

#include "steamcmd_download.moc"
