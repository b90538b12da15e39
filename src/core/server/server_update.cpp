#include "core/server/server_update.h"

#include <QDir>
#include <QFileInfo>

#include "core/server/start_program.h"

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

std::unique_ptr<platform::ChildProcess> start_steamcmd(AppContext& context, bool with_boxes) {
    context.log(QStringLiteral("开始下载/更新服务器..."));
    if (!QFileInfo::exists(context.paths.steamcmd_exe)) {
        if (with_boxes)
            context.boxes->error(QStringLiteral("错误"),
                                 QStringLiteral("未找到 steamcmd.exe！\n请先下载安装 steamcmd。"));
        else
            context.log(QStringLiteral("下载/更新失败：未找到 steamcmd.exe"));
        return nullptr;
    }
    const QStringList arguments = steamcmd_arguments(context.paths);
    context.log(QStringLiteral("执行命令：") + arguments.join(u' '));

    auto started = start_program(arguments, context.paths.steamcmd_path);
    if (!started.process) {
        const QString message = QStringLiteral("下载/更新失败：") + QString::fromStdString(started.error);
        context.log(message);
        if (with_boxes) context.boxes->error(QStringLiteral("错误"), message);
    }
    return std::move(started.process);
}

// steamcmd ends the same way after a failed download or a closed console as
// after a good one: only a clean exit that left the server executable behind
// counts as done.
bool report_update(AppContext& context, int exit_code, bool with_boxes) {
    const QString code = QString::number(exit_code);
    if (exit_code != 0) {
        context.log(QStringLiteral("服务器下载/更新失败：steamcmd 退出代码 ") + code);
        if (with_boxes) context.boxes->error(QStringLiteral("错误"),
                             QStringLiteral("服务器下载/更新未完成！\nsteamcmd 退出代码 ") + code +
                                 QStringLiteral("，请查看 steamcmd 窗口中的信息后重试。"));
    } else if (!QFileInfo::exists(context.paths.server_exe)) {
        context.log(QStringLiteral("服务器下载/更新失败：steamcmd 退出代码 0，但未找到服务器程序"));
        if (with_boxes) context.boxes->error(QStringLiteral("错误"),
                             QStringLiteral("服务器下载/更新未完成！\n未找到服务器程序 ArkAscendedServer.exe，"
                                            "服务器尚未安装。"));
    } else {
        context.log(QStringLiteral("服务器下载/更新完成"));
        if (with_boxes) context.boxes->information(QStringLiteral("完成"), QStringLiteral("服务器下载/更新完成！"));
        return true;
    }
    return false;
}
