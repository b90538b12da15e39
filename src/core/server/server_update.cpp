/*
 * Prepares and starts a steamcmd run for the server's folder, and later turns the way it ended
 * into a log line and a box. Nothing is kept between the two: start_steamcmd hands the process to
 * its caller, who brings back the ending, the exit code and the manifest's verdict for
 * report_update. That one looks on disk only for the server executable, after the run is over.
 */
#include "core/server/server_update.h"

#include <QDir>
#include <QFileInfo>

#include "core/server/start_program.h"
#include "core/update/app_manifest.h"  // the sentence for an unfinished install

// Without +quit steamcmd would stay at its prompt after the update, and the run would not end by
// itself.
QStringList steamcmd_arguments(const PathTable& paths) {
    return {
        QDir::toNativeSeparators(paths.steamcmd_exe),
        QStringLiteral("+login"),
        QStringLiteral("anonymous"),
        QStringLiteral("+force_install_dir"),
        QDir::toNativeSeparators(paths.server_dir),
        QStringLiteral("+app_update"),
        QStringLiteral("2430930"),
        QStringLiteral("validate"),
        QStringLiteral("+quit"),
    };
}

SteamcmdStart start_steamcmd(const AppContext& context, bool attended) {
    context.log(QStringLiteral("开始下载/更新服务器..."));
    if (!QFileInfo::exists(context.paths.steamcmd_exe)) {
        // Unattended, the log line takes the place of the notice, and the empty result has neither
        // process nor notice, so a caller must test `process` and not count on a notice.
        if (attended) return {nullptr, Notice::error(QStringLiteral("未找到 steamcmd.exe！\n请先下载安装 steamcmd。"))};
        context.log(QStringLiteral("下载/更新失败：未找到 steamcmd.exe"));
        return {};
    }
    const QStringList arguments = steamcmd_arguments(context.paths);
    // Joined with spaces for reading only; the process gets the list itself, so a folder name with
    // a space stays one argument.
    context.log(QStringLiteral("执行命令：") + arguments.join(u' '));

    auto started = start_program(arguments, context.paths.steamcmd_path);
    if (!started.process) {
        const QString message = QStringLiteral("下载/更新失败：") + QString::fromStdString(started.error);
        context.log(message);
        return {nullptr, Notice::error(message)};
    }
    return {std::move(started.process), std::nullopt};
}

QString steamcmd_log_file(const PathTable& paths) {
    return QDir(paths.steamcmd_path).filePath(QStringLiteral("logs/console_log.txt"));
}

namespace {

UpdateReport failed(const AppContext& context, const QString& sentence) {
    context.log(QStringLiteral("服务器下载/更新失败：") + sentence);
    return {false, Notice::error(QStringLiteral("服务器下载/更新未完成！\n") + sentence)};
}

}  // namespace

// steamcmd ends the same way after a failed download or a closed console as
// after a good one: only a clean exit that left the server executable behind
// and a manifest that says the install is complete counts as done.
UpdateReport report_update(const AppContext& context, SteamcmdEnding ending, int exit_code, bool manifest_complete) {
    const QString code = QString::number(exit_code);
    // Endings that have a sentence of their own come first; what remains and is not Done can only
    // be told by its exit code.
    if (const auto sentence = ending_sentence(ending)) return failed(context, *sentence);
    if (ending != SteamcmdEnding::Done) {
        context.log(QStringLiteral("服务器下载/更新失败：steamcmd 退出代码 ") + code);
        return {false, Notice::error(QStringLiteral("服务器下载/更新未完成！\nsteamcmd 退出代码 ") + code +
                                     QStringLiteral("，请查看 steamcmd 窗口中的信息后重试。"))};
    }
    if (!QFileInfo::exists(context.paths.server_exe)) {
        // A steamcmd found running gives no exit code, so this case must not reach the log line
        // below, which states code 0.
        if (exit_code == platform::ChildProcess::UNKNOWN_EXIT_CODE)
            return failed(context,
                          QStringLiteral("未找到服务器程序 ArkAscendedServer.exe，服务器尚未安装。"));
        context.log(QStringLiteral("服务器下载/更新失败：steamcmd 退出代码 0，但未找到服务器程序"));
        return {false, Notice::error(QStringLiteral("服务器下载/更新未完成！\n未找到服务器程序 ArkAscendedServer.exe，"
                                                    "服务器尚未安装。"))};
    }
    // The executable may be left from an earlier install while this update stopped halfway, so its
    // presence alone is not enough.
    if (!manifest_complete) return failed(context, incomplete_install_sentence());
    context.log(QStringLiteral("服务器下载/更新完成"));
    return {true, Notice::information(QStringLiteral("完成"), QStringLiteral("服务器下载/更新完成！"))};
}
