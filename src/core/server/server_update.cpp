#include "core/server/server_update.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

constexpr int CHECK_INTERVAL_MS = 2000;

// One steamcmd run, held only by its watcher.
class UpdateWatcher : public QObject {
public:
    UpdateWatcher(AppContext& context, QObject* owner, std::unique_ptr<platform::ChildProcess> steamcmd)
        : QObject(owner), context_(context), steamcmd_(std::move(steamcmd)) {}

    void check_update() {
        const std::optional<int> exit_code = steamcmd_->poll();
        if (!exit_code) {
            QTimer::singleShot(CHECK_INTERVAL_MS, this, &UpdateWatcher::check_update);
            return;
        }
        report(*exit_code);
        deleteLater();
    }

private:
    // steamcmd ends the same way after a failed download or a closed console
    // as after a good one: only a clean exit that left the server executable
    // behind counts as done.
    void report(int exit_code) {
        const QString code = QString::number(exit_code);
        if (exit_code != 0) {
            context_.log(QStringLiteral("服务器下载/更新失败：steamcmd 退出代码 ") + code);
            context_.boxes->error(QStringLiteral("错误"),
                                  QStringLiteral("服务器下载/更新未完成！\nsteamcmd 退出代码 ") + code +
                                      QStringLiteral("，请查看 steamcmd 窗口中的信息后重试。"));
        } else if (!QFileInfo::exists(context_.paths.server_exe)) {
            context_.log(QStringLiteral("服务器下载/更新失败：steamcmd 退出代码 0，但未找到服务器程序"));
            context_.boxes->error(
                QStringLiteral("错误"),
                QStringLiteral("服务器下载/更新未完成！\n未找到服务器程序 ArkAscendedServer.exe，"
                               "服务器尚未安装。"));
        } else {
            context_.log(QStringLiteral("服务器下载/更新完成"));
            context_.boxes->information(QStringLiteral("完成"), QStringLiteral("服务器下载/更新完成！"));
        }
    }

    AppContext& context_;
    std::unique_ptr<platform::ChildProcess> steamcmd_;
};

std::vector<std::string> to_utf8(const QStringList& texts) {
    std::vector<std::string> out;
    for (const QString& text : texts) out.push_back(text.toStdString());
    return out;
}

}  // namespace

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

void update_server(AppContext& context, QObject* owner) {
    context.log(QStringLiteral("开始下载/更新服务器..."));
    if (!QFileInfo::exists(context.paths.steamcmd_exe)) {
        context.boxes->error(QStringLiteral("错误"),
                             QStringLiteral("未找到 steamcmd.exe！\n请先下载安装 steamcmd。"));
        return;
    }
    const QStringList arguments = steamcmd_arguments(context.paths);
    context.log(QStringLiteral("执行命令：") + arguments.join(u' '));

    const std::vector<std::string> words = to_utf8(arguments);
    auto started =
        platform::ChildProcess::start(words.front(), {words.begin() + 1, words.end()},
                                      QDir::toNativeSeparators(context.paths.steamcmd_path).toStdString());
    if (!started.process) {
        const QString message = QStringLiteral("下载/更新失败：") + QString::fromStdString(started.error);
        context.log(message);
        context.boxes->error(QStringLiteral("错误"), message);
        return;
    }
    watch_update(context, owner, std::move(started.process));
}

void watch_update(AppContext& context, QObject* owner, std::unique_ptr<platform::ChildProcess> steamcmd) {
    (new UpdateWatcher(context, owner, std::move(steamcmd)))->check_update();
}
