/*
 * Runs install_certs against a fake certutil and checks three things: the arguments of each run,
 * the lines that reach the log and the single Notice handed to the receiver. A test places the
 * certificate files, installs the fake with the behaviour it needs, starts the installation and
 * then turns the event loop until the outcome arrives. The fixture shares one application folder
 * and one outcome store, whose receiver reads the log's length at the moment of the outcome. The
 * last test stands apart and checks the wording of the help notice.
 */
#include "core/server/cert_installer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "support/qt_print.h"
#include "support/fake_program.h"
#include "support/system_kind.h"
#include "support/temp_app_dir.h"

namespace {

using Kind = Notice::Kind;

// The outcomes an installation hands back, each with how many log lines came
// before it.
class Outcomes {
public:
    // Keeps a reference, not a copy, so that each outcome sees the log as it is at that moment.
    // The list has to outlive this object.
    explicit Outcomes(const QStringList& log) : log_(log) {}
    // The returned function captures `this`: the object must stay where it is for as long as an
    // installation can still report.
    std::function<void(const Notice&)> receiver() {
        return [this](const Notice& outcome) {
            shown.push_back(outcome);
            lines_before.push_back(log_.size());
        };
    }
    // Needed between two installations in one test, since wait_for_outcome() returns at once while
    // an earlier outcome is still stored.
    void clear() {
        shown.clear();
        lines_before.clear();
    }
    std::vector<Notice> shown;
    // Runs parallel to `shown`: the number at an index belongs to the notice at the same index.
    std::vector<qsizetype> lines_before;

private:
    const QStringList& log_;
};

// A fake certutil in a folder of its own, which the path table names instead
// of the system's.
class CertInstaller : public ::testing::Test {
protected:
    void SetUp() override { app_.context.paths.certutil_program = certutil(); }
    // The core opens no box itself: the outcome is the window's to show.
    void TearDown() override {
        EXPECT_TRUE(app_.boxes.shown.empty());
        // Also runs after the test that installs no fake, and before `bin_` deletes the folder.
        remove_fake_program(certutil());
    }

    // The table of failures calls this once per case and expects two runs each time, so it counts
    // on a new installation starting a new record of runs.
    void fake_certutil(const QMap<QString, QString>& behaviour) {
        install_fake_program(certutil(), behaviour);
    }
    QString certutil() const { return QDir(bin_.path()).filePath(QStringLiteral("certutil.exe")); }
    // The argument is expected in the system's separators, so on Windows the slash before the file
    // name becomes a backslash.
    QString certificate_argument(const QString& file) const {
        return QDir::toNativeSeparators(app_.context.paths.cert_dir + u'/' + file);
    }
    // The paths are relative to the application folder and must land where `paths.cert_dir`
    // points, because certificate_argument() builds the expected arguments from there.
    void place_certificates(bool root_ca, bool m02) {
        if (root_ca) app_.write(QStringLiteral("utils/certs/AmazonRootCA1.cer"), "root");
        if (m02) app_.write(QStringLiteral("utils/certs/r2m02.cer"), "m02");
    }
    // Turns the event loop while it waits, so that results can be delivered on this thread. Gives
    // false if nothing has come after 10 seconds.
    bool wait_for_outcome() {
        return QTest::qWaitFor([&] { return !outcomes_.shown.empty(); }, 10000);
    }

    QTemporaryDir bin_;
    TempAppDir app_;
    // Must be declared after `app_`, whose log it refers to.
    Outcomes outcomes_{app_.log_lines};
    // Declared last and so destroyed first: when a test ends early, the owner is gone before the
    // outcome store that the receiver writes to.
    QObject owner_;
};

// certutil's messages for a refused -addstore: Chinese where the system's
// code page can hold them, else the English ones (a Windows certutil writes
// in the ANSI code page).
QString certutil_errors() {
    const QString chinese = QStringLiteral(
        "CertUtil: -addstore 命令失败: 0x80070005 (WIN32: 5 ERROR_ACCESS_DENIED)\nCertUtil: 拒绝访问。\n");
    // A character the code page lacks is replaced on the way out, so the text that comes back
    // differs and the English messages are used.
    if (!on_windows() || QString::fromLocal8Bit(chinese.toLocal8Bit()) == chinese) return chinese;
    return QStringLiteral(
        "CertUtil: -addstore command FAILED: 0x80070005 (WIN32: 5 ERROR_ACCESS_DENIED)\nCertUtil: Access is "
        "denied.\n");
}


// `text` as the product receives it: a Windows program's text-mode stream
// (the fake's, as certutil's) ends its lines with CRLF.
QString as_received(QString text) {
    // Taken by value because replace() edits in place. On Windows "a\nb\n" becomes "a\r\nb\r\n";
    // elsewhere the text stays as it is.
    return on_windows() ? text.replace(u'\n', QStringLiteral("\r\n")) : text;
}

TEST_F(CertInstaller, InstallsBothCertificatesInOrderWithTheirFullPaths) {
    place_certificates(true, true);
    // The doubled backslash leaves an escape for the fake to turn into a line end. This output
    // must not show up in the log, which is compared in full below.
    fake_certutil({{QStringLiteral("stdout"), QStringLiteral("Root \"受信任的根证书颁发机构\"\\n")}});
    install_certs(app_.context, &owner_, outcomes_.receiver());
    ASSERT_TRUE(wait_for_outcome());

    const auto runs = fake_program_runs(certutil());
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].args,
              (QStringList{QStringLiteral("-addstore"), QStringLiteral("-f"), QStringLiteral("Root"),
                           certificate_argument(QStringLiteral("AmazonRootCA1.cer"))}));
    EXPECT_EQ(runs[1].args, (QStringList{QStringLiteral("-addstore"), QStringLiteral("-f"),
                                         QStringLiteral("Root"), certificate_argument(QStringLiteral("r2m02.cer"))}));
    EXPECT_EQ(app_.log_lines, (QStringList{QStringLiteral("Amazon Root CA 1 证书安装成功"),
                                           QStringLiteral("Amazon RSA 2048 M02 证书安装成功")}));
    ASSERT_EQ(outcomes_.shown.size(), 1u);
    EXPECT_EQ(outcomes_.shown[0].kind, Kind::Information);
    EXPECT_EQ(outcomes_.shown[0].title, QStringLiteral("成功"));
    EXPECT_EQ(outcomes_.shown[0].text, QStringLiteral("证书安装完成！\n现在可以启动服务器了。"));
    // Both log lines were there before the outcome came, so the box never precedes the log.
    EXPECT_EQ(outcomes_.lines_before, std::vector<qsizetype>{2});
}

TEST_F(CertInstaller, FailedRunsLogTheErrorStreamAsReceivedAndEndInAnErrorBox) {
    struct Case {
        const char* name;
        // One code per run, separated by commas: "0,2" lets the first certificate succeed and the
        // second fail with 2.
        QString exit_codes;
        QString errors;  // in the fake's escapes
        QStringList log;
        QString box;
    };
    const QString both = QStringLiteral(
        "以下证书安装失败：\n- Amazon Root CA 1\n- Amazon RSA 2048 M02\n\n"
        "安装到本机受信任的根证书存储需要管理员权限，请以管理员身份运行本工具后重试。");
    const Case cases[] = {
        {"both fail with several error lines",
         QStringLiteral("5,5"),
         as_system_program_writes(certutil_errors()),
         {QStringLiteral("Amazon Root CA 1 安装失败: ") + as_received(certutil_errors()),
          QStringLiteral("Amazon RSA 2048 M02 安装失败: ") + as_received(certutil_errors())},
         both},
        {"both fail with an empty error stream",
         QStringLiteral("1,1"),
         QString(),
         {QStringLiteral("Amazon Root CA 1 安装失败: "), QStringLiteral("Amazon RSA 2048 M02 安装失败: ")},
         both},
        {"only the second fails",
         QStringLiteral("0,2"),
         QString(),
         {QStringLiteral("Amazon Root CA 1 证书安装成功"), QStringLiteral("Amazon RSA 2048 M02 安装失败: ")},
         QStringLiteral("以下证书安装失败：\n- Amazon RSA 2048 M02\n\n"
                        "安装到本机受信任的根证书存储需要管理员权限，请以管理员身份运行本工具后重试。")},
    };
    place_certificates(true, true);
    for (const auto& c : cases) {
        // Without this the second case would find four lines in the log instead of its own two.
        app_.log_lines.clear();
        outcomes_.clear();
        fake_certutil({{QStringLiteral("exit_codes"), c.exit_codes}, {QStringLiteral("stderr"), c.errors}});
        install_certs(app_.context, &owner_, outcomes_.receiver());
        ASSERT_TRUE(wait_for_outcome()) << c.name;
        // Two runs even for "5,5": a failure of the first certificate does not keep the second
        // from being tried.
        EXPECT_EQ(fake_program_runs(certutil()).size(), 2u) << c.name;
        EXPECT_EQ(app_.log_lines, c.log) << c.name;
        ASSERT_EQ(outcomes_.shown.size(), 1u) << c.name;
        EXPECT_EQ(outcomes_.shown[0].kind, Kind::Error) << c.name;
        EXPECT_EQ(outcomes_.shown[0].title, QStringLiteral("错误")) << c.name;
        EXPECT_EQ(outcomes_.shown[0].text, c.box) << c.name;
        EXPECT_EQ(outcomes_.lines_before, std::vector<qsizetype>{2}) << c.name;
    }
}

TEST_F(CertInstaller, AMissingCertificateFileStopsBeforeAnyRun) {
    const QString text = QStringLiteral(
        "请先将证书文件放到 utils\\certs 文件夹中！\n\n需要以下文件：\n- AmazonRootCA1.cer\n- r2m02.cer");
    // Installed although no run is expected, so that a certutil started by mistake would leave a
    // record.
    fake_certutil({});
    for (const bool root_ca : {false, true}) {
        // A fresh folder for each round; in a shared one the second round would complete the pair
        // and the installation would go ahead.
        TempAppDir app;
        if (root_ca)
            app.write(QStringLiteral("utils/certs/AmazonRootCA1.cer"), "root");
        else
            app.write(QStringLiteral("utils/certs/r2m02.cer"), "m02");
        outcomes_.clear();
        install_certs(app.context, &owner_, outcomes_.receiver());
        // No waiting here: the refusal has to be delivered before install_certs() returns.
        ASSERT_EQ(outcomes_.shown.size(), 1u);
        EXPECT_EQ(outcomes_.shown[0].kind, Kind::Error);
        EXPECT_EQ(outcomes_.shown[0].title, QStringLiteral("错误"));
        // The text names both files whichever of them is missing.
        EXPECT_EQ(outcomes_.shown[0].text, text);
        EXPECT_TRUE(app.log_lines.isEmpty());
        // TearDown() looks only at the boxes of `app_`, so those of the local folder are checked
        // here.
        EXPECT_TRUE(app.boxes.shown.empty());
    }
    // Time for a wrongly started process to record its run before the absence of runs is checked.
    QTest::qWait(200);
    EXPECT_TRUE(fake_program_runs(certutil()).empty());
}

TEST_F(CertInstaller, CertutilThatCannotBeStartedGivesOnlyTheFailureBox) {
    place_certificates(true, true);
    install_certs(app_.context, &owner_, outcomes_.receiver());  // no fake installed
    ASSERT_TRUE(wait_for_outcome());
    // Leaves room for a second outcome, which would show that the other certificate was tried and
    // reported as well.
    QTest::qWait(200);
    EXPECT_TRUE(app_.log_lines.isEmpty());
    ASSERT_EQ(outcomes_.shown.size(), 1u);
    EXPECT_EQ(outcomes_.shown[0].kind, Kind::Error);
    EXPECT_EQ(outcomes_.shown[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(is_failure_line(outcomes_.shown[0].text, QStringLiteral("安装证书时出错: "),
                                QStringLiteral("No such file or directory")));
}

TEST_F(CertInstaller, TheWindowGoesOnWhileCertutilRuns) {
    place_certificates(true, true);
    // Long enough that the checks right after the call fall within the first run.
    fake_certutil({{QStringLiteral("linger_ms"), QStringLiteral("700")}});
    install_certs(app_.context, &owner_, outcomes_.receiver());
    // Back at once: nothing is logged until the first run has ended.
    EXPECT_TRUE(app_.log_lines.isEmpty());
    EXPECT_TRUE(outcomes_.shown.empty());
    ASSERT_TRUE(wait_for_outcome());
    EXPECT_EQ(app_.log_lines.size(), 2);
}

TEST_F(CertInstaller, ResultsForAnOwnerThatIsGoneAreDropped) {
    place_certificates(true, true);
    fake_certutil({{QStringLiteral("linger_ms"), QStringLiteral("300")}});
    {
        QObject window;
        install_certs(app_.context, &window, outcomes_.receiver());
    }
    // Makes sure certutil really ran; otherwise the empty log below would prove nothing about
    // dropped results.
    ASSERT_TRUE(wait_for_fake_runs(certutil(), 1));
    // Longer than two runs of 300 ms, so a result that was not dropped would have arrived.
    QTest::qWait(1000);
    EXPECT_TRUE(app_.log_lines.isEmpty());
    EXPECT_TRUE(outcomes_.shown.empty());
}

TEST(CertHelp, ShowsTheSixteenLineExplanation) {
    const Notice help = cert_help();
    EXPECT_EQ(help.kind, Notice::Kind::Information);
    EXPECT_EQ(help.title, QStringLiteral("帮助 - 证书说明"));
    const QStringList lines = help.text.split(u'\n');
    // split() keeps empty parts, so blank lines count towards the 16. The assertion guards the
    // indexes up to 15 below.
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[0], QStringLiteral("为什么安装MOD需要安装证书？"));
    EXPECT_EQ(
        lines[4],
        QStringLiteral("如果系统中没有正确的根证书，服务器将无法连接到AWS服务来获取MOD信息，导致以下错误："));
    EXPECT_EQ(lines[5], QStringLiteral("- Error querying server mods: ApiError Failed(serverUnreachable)"));
    EXPECT_EQ(lines[13], QStringLiteral("点击\"安装证书\"按钮，一键自动安装"));
    EXPECT_EQ(lines[15], QStringLiteral("注意：需要管理员权限来安装证书。"));
    for (const int empty : {1, 3, 6, 10, 12, 14}) EXPECT_EQ(lines[empty], QString()) << empty;
}

}  // namespace
