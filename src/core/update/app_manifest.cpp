/*
 * Reads steamcmd's manifest into optional numbers and judges from them whether the install is
 * finished and how far an update has come. incomplete_install() and install_complete() each read
 * the file afresh. They treat an unreadable manifest in opposite ways: the first lets it pass, the
 * second does not count it as complete.
 */
#include "core/update/app_manifest.h"

#include <algorithm>

#include "core/app/shared_file_reader.h"
#include "core/update/key_values.h"

namespace {

// Real manifests are about a kilobyte.
constexpr qint64 MAX_MANIFEST_BYTES = 1024 * 1024;

// A missing key, text that is not a number and a negative value all give nothing, so callers have
// a single kind of unknown.
std::optional<qint64> number(const KeyValues& state, QStringView key) {
    const auto text = state.value_at({key});
    if (!text) return std::nullopt;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    if (!ok || value < 0) return std::nullopt;
    return value;
}

int share(qint64 done, qint64 total) {
    if (total <= 0) return 0;
    // The fraction is cut off, not rounded: 999 of 1000 gives 99. More bytes done than the total
    // counts as the total.
    const double percent = 100.0 * static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    return std::clamp(static_cast<int>(percent), 0, 100);
}

}  // namespace

bool AppManifest::complete() const {
    // The flags must be exactly 4; 6, which has another bit set as well, is not complete. Absent
    // byte counts are taken as 0, so a manifest with neither can be complete, but one without
    // flags cannot.
    return state_flags == 4 && bytes_downloaded.value_or(0) == bytes_to_download.value_or(0);
}

std::optional<int> AppManifest::download_percent() const {
    // Staging is looked at when the download total is 0 or either download count is unknown.
    if (bytes_to_download && bytes_downloaded && *bytes_to_download > 0)
        return share(*bytes_downloaded, *bytes_to_download);
    if (bytes_to_stage && bytes_staged && *bytes_to_stage > 0) return share(*bytes_staged, *bytes_to_stage);
    return std::nullopt;
}

AppManifestRead read_app_manifest(const QString& path) {
    AppManifestRead read;
    // steamcmd puts a new manifest in this one's place while it works; the
    // file is open here only for the moment of one read, and lets itself be
    // renamed or deleted meanwhile.
    SharedFileReader file;
    const auto failure = file.open(path);
    // Only a missing file leaves exists false; one that is there but cannot be opened or is too
    // large is reported as existing without a manifest.
    if (failure && failure->missing) return read;
    read.exists = true;
    if (failure || file.size() > MAX_MANIFEST_BYTES) return read;
    const KeyValuesParse parsed = parse_key_values(QString::fromUtf8(file.read_at(0, MAX_MANIFEST_BYTES)));
    for (const KeyValues& root : parsed.roots) {
        // The first block of this name counts, in whatever case it is written; a plain value of
        // that name is passed over.
        if (!root.is_block || QStringView(root.key).compare(u"AppState", Qt::CaseInsensitive) != 0) continue;
        AppManifest manifest;
        manifest.state_flags = number(root, u"StateFlags");
        manifest.bytes_to_download = number(root, u"BytesToDownload");
        manifest.bytes_downloaded = number(root, u"BytesDownloaded");
        manifest.bytes_to_stage = number(root, u"BytesToStage");
        manifest.bytes_staged = number(root, u"BytesStaged");
        read.manifest = manifest;
        break;
    }
    return read;
}

QString incomplete_install_sentence() { return QStringLiteral("服务器文件未完整安装，请重新运行下载/更新"); }

std::optional<QString> incomplete_install(const PathTable& paths) {
    const AppManifestRead read = read_app_manifest(paths.server_manifest_file);
    if (!read.manifest || read.manifest->complete()) return std::nullopt;
    return incomplete_install_sentence();
}

bool install_complete(const PathTable& paths) {
    const AppManifestRead read = read_app_manifest(paths.server_manifest_file);
    return read.manifest && read.manifest->complete();
}
