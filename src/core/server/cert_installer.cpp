/*
 * Installs a fixed list of certificates by running certutil once for each, and sums the runs up in
 * one notice. install_certs() first looks for every file, so that nothing is run when one is
 * missing. install_from() then handles one index at a time: it runs certutil in the background,
 * and the completion callback logs the outcome and calls install_from() again with the next index.
 * The names that failed are handed along as a parameter until outcome_of() turns them into the
 * closing notice.
 */
#include "core/server/cert_installer.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <array>
#include <exception>

#include "core/app/run_in_background.h"
#include "platform/captured_run.h"

namespace {

struct Certificate {
    const char16_t* file;
    const char16_t* name;  // as the log lines call it
};

// In install order.
constexpr std::array<Certificate, 2> CERTIFICATES = {{
    {u"AmazonRootCA1.cer", u"Amazon Root CA 1"},
    {u"r2m02.cer", u"Amazon RSA 2048 M02"},
}};

QString certificate_path(const AppContext& context, const Certificate& certificate) {
    return QDir(context.paths.cert_dir).filePath(QString::fromUtf16(certificate.file));
}

// An exception becomes a result with its text in `error`, which install_from() shows when a run
// has not started.
platform::CapturedRun run_certutil(const std::string& certutil, const std::string& certificate_path) {
    try {
        return platform::run_captured(certutil, {"-addstore", "-f", "Root", certificate_path});
    } catch (const std::exception& e) {
        platform::CapturedRun failed;
        failed.error = e.what();
        return failed;
    }
}

Notice outcome_of(const QStringList& failed) {
    if (failed.isEmpty())
        return {Notice::Kind::Information, QStringLiteral("成功"), QStringLiteral("证书安装完成！\n现在可以启动服务器了。")};
    return {Notice::Kind::Error, QStringLiteral("错误"),
            QStringLiteral("以下证书安装失败：\n- ") + failed.join(QStringLiteral("\n- ")) +
                QStringLiteral("\n\n安装到本机受信任的根证书存储需要管理员权限，"
                               "请以管理员身份运行本工具后重试。")};
}

// One certutil run after the other: the next starts only when the previous
// one's line is in the log.
void install_from(AppContext& context, QObject* owner, std::size_t index, QStringList failed,
                  std::function<void(const Notice&)> finished) {
    if (index == CERTIFICATES.size()) {
        finished(outcome_of(failed));
        return;
    }
    const Certificate& certificate = CERTIFICATES[index];
    // Both strings are made here and copied into the worker's lambda, so the background work never
    // touches `context`.
    const std::string certutil = QDir::toNativeSeparators(context.paths.certutil_program).toStdString();
    const std::string path = QDir::toNativeSeparators(certificate_path(context, certificate)).toStdString();
    // The completion callback holds `context` by reference, so it must outlive every run whose
    // result is still delivered.
    run_in_background(
        owner, [certutil, path] { return run_certutil(certutil, path); },
        [&context, owner, index, failed, finished](const platform::CapturedRun& run) mutable {
            // A certutil that did not start ends the whole chain: later certificates are not
            // tried, and names already in `failed` are not part of this notice. A non-zero exit
            // code, by contrast, only marks its own certificate and the next one still runs.
            if (!run.started) {
                finished({Notice::Kind::Error, QStringLiteral("错误"),
                          QStringLiteral("安装证书时出错: ") + QString::fromStdString(run.error)});
                return;
            }
            const QString name = QString::fromUtf16(CERTIFICATES[index].name);
            if (run.exit_code == 0) {
                context.log(name + QStringLiteral(" 证书安装成功"));
            } else {
                context.log(name + QStringLiteral(" 安装失败: ") + QString::fromStdString(run.error_output));
                // This is the callback's own copy, which `mutable` lets it change. If the first
                // certificate fails, the second run starts with one name in the list.
                failed << name;
            }
            install_from(context, owner, index + 1, failed, std::move(finished));
        });
}

}  // namespace

void install_certs(AppContext& context, QObject* owner, std::function<void(const Notice&)> finished) {
    for (const Certificate& certificate : CERTIFICATES) {
        if (!QFileInfo::exists(certificate_path(context, certificate))) {
            // Here `finished` runs before install_certs() returns, so whatever it uses must be
            // ready before the call.
            finished({Notice::Kind::Error, QStringLiteral("错误"),
                      QStringLiteral("请先将证书文件放到 utils\\certs 文件夹中！\n"
                                     "\n"
                                     "需要以下文件：\n"
                                     "- AmazonRootCA1.cer\n"
                                     "- r2m02.cer")});
            return;
        }
    }
    install_from(context, owner, 0, {}, std::move(finished));
}

Notice cert_help() {
    return {
        Notice::Kind::Information,
        QStringLiteral("帮助 - 证书说明"),
        QStringLiteral("为什么安装MOD需要安装证书？\n"
                       "\n"
                       "ASA服务器使用Amazon AWS云服务来验证和下载MOD。\n"
                       "\n"
                       "如果系统中没有正确的根证书，服务器将无法连接到AWS服务来获取MOD信息，"
                       "导致以下错误：\n"
                       "- Error querying server mods: ApiError Failed(serverUnreachable)\n"
                       "\n"
                       "需要安装的证书：\n"
                       "1. Amazon Root CA 1 - Amazon的根证书\n"
                       "2. Amazon RSA 2048 M02 - AWS服务的证书\n"
                       "\n"
                       "安装方法：\n"
                       "\n"
                       "点击\"安装证书\"按钮，一键自动安装\n"
                       "\n"
                       "注意：需要管理员权限来安装证书。"),
    };
}
