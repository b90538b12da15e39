/*
 * Reads the installed build id from the manifest and the newest public one from a captured
 * steamcmd run, and returns both in one result. The steps have a fixed order: manifest, presence
 * of steamcmd.exe, removal of the cached app information, the run, then its output. The cache has
 * to be gone before steamcmd starts, or the answer may come from it. Each step can end the check
 * with a reason, and nothing is kept between calls.
 */
#include "core/update/update_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <string>
#include <vector>

#include "core/update/key_values.h"
#include "platform/captured_run.h"

namespace {

QString manifest_name() { return QStringLiteral("appmanifest_%1.acf").arg(SERVER_APP_ID); }

// Works on a copy of the result so far, so the installed id and the download size survive a
// failure.
UpdateCheckResult failed(UpdateCheckResult result, const QString& why) {
    result.error = why;
    return result;
}

// steamcmd answers app_info_print from this cache when it has one, and the
// cache may be days old; without it steamcmd asks Steam. Empty on success.
QString remove_appinfo_cache(const PathTable& paths) {
    QFile cache(paths.steamcmd_appinfo_cache);
    // exists() follows a link and is false for one whose target is gone; isSymLink() catches that
    // case, so the link is removed too.
    if (!QFileInfo(cache).exists() && !QFileInfo(cache).isSymLink()) return {};
    if (cache.remove()) return {};
    return QString::fromUtf8("无法删除 steamcmd 缓存 %1：%2")
        .arg(QDir::toNativeSeparators(paths.steamcmd_appinfo_cache), cache.errorString());
}

platform::CapturedRun run_steamcmd(const PathTable& paths, std::chrono::milliseconds time_limit,
                                   const std::atomic<bool>* cancel) {
    std::vector<std::string> arguments;
    for (const QString& argument : update_check_arguments()) arguments.push_back(argument.toStdString());
    // A std::exception becomes a run that carries its text, so the caller handles it as data.
    try {
        return platform::run_captured(QDir::toNativeSeparators(paths.steamcmd_exe).toStdString(), arguments,
                                      time_limit, cancel);
    } catch (const std::exception& e) {
        platform::CapturedRun failed;
        failed.error = e.what();
        return failed;
    }
}

// "180", or "1.5" for a limit that is not whole seconds.
QString seconds(std::chrono::milliseconds duration) { return QString::number(duration.count() / 1000.0); }

}  // namespace

InstalledBuild read_installed_build(const PathTable& paths) {
    QFile file(paths.server_manifest_file);
    // No manifest means not installed: both fields stay empty, and that is no error.
    if (!file.exists()) return {};
    // Checked before readAll, so an oversized file is never loaded into memory.
    if (file.size() > KEY_VALUES_MAX_TEXT)
        return {std::nullopt, QString::fromUtf8("无法读取 %1：文件超过 %2 MiB")
                                  .arg(manifest_name())
                                  .arg(KEY_VALUES_MAX_TEXT / (1024 * 1024))};
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QString::fromUtf8("无法读取 %1：%2").arg(manifest_name(), file.errorString())};
    QString why;
    const auto build_id = installed_build_id(QString::fromUtf8(file.readAll()), &why);
    if (!build_id) return {std::nullopt, QString::fromUtf8("无法读出已安装的版本：") + why};
    return {build_id, {}};
}

// Splitting at the spaces gives seven arguments, which works as long as no value contains a space
// itself.
QStringList update_check_arguments() {
    return QStringLiteral("+login anonymous +app_info_update 1 +app_info_print %1 +quit")
        .arg(SERVER_APP_ID)
        .split(u' ');
}

UpdateCheckResult check_for_update(const PathTable& paths, std::chrono::milliseconds time_limit,
                                   const std::atomic<bool>* cancel) {
    UpdateCheckResult result;
    const InstalledBuild installed = read_installed_build(paths);
    if (!installed.error.isEmpty()) return failed(result, installed.error);
    // May be empty. The check still goes on and finds the newest build, but update_available()
    // then stays false.
    result.installed = installed.build_id;

    if (!QFileInfo(paths.steamcmd_exe).isFile())
        return failed(result, QString::fromUtf8("未找到 steamcmd.exe"));
    if (const QString why = remove_appinfo_cache(paths); !why.isEmpty()) return failed(result, why);

    const platform::CapturedRun run = run_steamcmd(paths, time_limit, cancel);
    if (!run.started)
        return failed(result, QString::fromUtf8("无法启动 steamcmd：") + QString::fromStdString(run.error));
    // Tested before the output is read, so a cancelled check reports the cancel even if a build id
    // was already printed.
    if (run.stopped) return failed(result, QString::fromUtf8("检查已取消"));
    QString why;
    const QString output = QString::fromStdString(run.standard_output);
    // Set before the build id is looked for, so that the failures below still carry the size.
    result.download_size = public_depots_size(output);
    const auto newest = newest_public_build_id(output, &why);
    if (newest) {
        result.newest = *newest;
        return result;
    }
    // Comes before the exit code, so a run that hit the limit is reported with that limit: 180000
    // ms reads as 180.
    if (run.timed_out)
        return failed(result, QString::fromUtf8("steamcmd 在 %1 秒内未结束").arg(seconds(time_limit)));
    if (run.exit_code != 0)
        return failed(result, QString::fromUtf8("steamcmd 退出代码 %1").arg(run.exit_code));
    return failed(result, QString::fromUtf8("无法从 steamcmd 的输出中读出最新版本：") + why);
}
