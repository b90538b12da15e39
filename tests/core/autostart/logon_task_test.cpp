// The logon task's name, its definition for Task Scheduler and the reason a
// schtasks run failed.
#include "core/autostart/logon_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <map>

#include "support/qt_print.h"

namespace {

// Name and application folder are fixed, so these tasks differ only in program and account.
// definition_file stays unset; the test of the create arguments fills it in.
LogonTask task_with(const QString& program, const QString& account) {
    LogonTask task;
    task.name = logon_task_name(QStringLiteral("C:/Servers/ARK"));
    task.program = program;
    task.app_dir = QStringLiteral("C:\\Servers\\ARK");
    task.account = account;
    return task;
}

// Each element's text by its path below Task ("Triggers/LogonTrigger/Delay").
std::map<QString, QString> elements(const QString& xml) {
    // Whitespace-only text, such as indentation, is skipped and later text at the same path
    // replaces earlier text, so the map's size counts the distinct paths that carry text.
    std::map<QString, QString> found;
    QXmlStreamReader reader(xml);
    // A start element pushes its name and an end element pops it. mid(1) drops the root, so the
    // text of Command inside Task, Actions and Exec is filed under Actions/Exec/Command.
    QStringList path;  // from Task down
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement())
            path << reader.name().toString();
        else if (reader.isCharacters() && !reader.isWhitespace())
            found[path.mid(1).join(u'/')] = reader.text().toString();
        else if (reader.isEndElement())
            path.removeLast();
    }
    // atEnd() also turns true on malformed XML, so only this check tells a broken definition from
    // one that was read to its end.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return found;
}

TEST(LogonTaskName, IsOneShortNameUnderTheToolsFolderPerApplicationFolder) {
    const QString name = logon_task_name(QStringLiteral("C:/Servers/ARK"));
    // A task folder, a fixed prefix and eight lowercase hex digits; the doubled backslashes are
    // the regular expression's escapes for single ones.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\\Quorvane\\Quorvane-[0-9a-f]{8}$)")).match(name).hasMatch())
        << name.toStdString();
    // However the folder was reached, the same task.
    for (const QString& same : {QStringLiteral("C:\\Servers\\ARK"), QStringLiteral("c:/servers/ark"),
                                QStringLiteral("C:/Servers/ARK/"), QStringLiteral("C:/Servers/./ARK")})
        EXPECT_EQ(logon_task_name(same), name) << same.toStdString();
    // Another folder, another task; characters a task name may not hold do not reach it.
    for (const QString& other : {QStringLiteral("C:/Servers/ARK2"), QStringLiteral("D:/Servers/ARK"),
                                 QStringLiteral("C:/服务器 \"工具\" <1>|*?")}) {
        const QString other_name = logon_task_name(other);
        // The same prefix and the same length mean that only the digits vary with the folder, even
        // for a path with quotes, brackets and Chinese characters.
        EXPECT_NE(other_name, name) << other.toStdString();
        EXPECT_TRUE(other_name.startsWith(QStringLiteral("\\Quorvane\\Quorvane-"))) << other.toStdString();
        EXPECT_EQ(other_name.size(), name.size()) << other.toStdString();
    }
}

TEST(LogonTaskDefinition, StartsTheToolAMinuteAfterThisAccountsLogonForAsLongAsItRuns) {
    const LogonTask task =
        task_with(QStringLiteral("C:\\Servers\\ARK\\Quorvane.exe"), QStringLiteral("PC\\operator"));
    const QString xml = logon_task_definition(task);
    // The declared encoding has to match the bytes that logon_task_file_bytes makes of this text.
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>")))
        << xml.toStdString();
    const auto found = elements(xml);
    // The whole map is compared, so an extra or missing setting fails as well as a changed one.
    // PT1M and PT0S are ISO 8601 durations: a delay of one minute, and zero, which Task Scheduler
    // takes as no limit on the running time.
    const std::map<QString, QString> expected = {
        {QStringLiteral("RegistrationInfo/Description"),
         QStringLiteral("开机后自动启动 Quorvane：C:\\Servers\\ARK")},
        {QStringLiteral("Triggers/LogonTrigger/Enabled"), QStringLiteral("true")},
        {QStringLiteral("Triggers/LogonTrigger/UserId"), QStringLiteral("PC\\operator")},
        {QStringLiteral("Triggers/LogonTrigger/Delay"), QStringLiteral("PT1M")},
        {QStringLiteral("Principals/Principal/UserId"), QStringLiteral("PC\\operator")},
        {QStringLiteral("Principals/Principal/LogonType"), QStringLiteral("InteractiveToken")},
        {QStringLiteral("Principals/Principal/RunLevel"), QStringLiteral("LeastPrivilege")},
        {QStringLiteral("Settings/MultipleInstancesPolicy"), QStringLiteral("IgnoreNew")},
        {QStringLiteral("Settings/DisallowStartIfOnBatteries"), QStringLiteral("false")},
        {QStringLiteral("Settings/StopIfGoingOnBatteries"), QStringLiteral("false")},
        {QStringLiteral("Settings/Enabled"), QStringLiteral("true")},
        {QStringLiteral("Settings/ExecutionTimeLimit"), QStringLiteral("PT0S")},
        {QStringLiteral("Settings/Priority"), QStringLiteral("4")},
        {QStringLiteral("Actions/Exec/Command"), QStringLiteral("C:\\Servers\\ARK\\Quorvane.exe")},
        {QStringLiteral("Actions/Exec/WorkingDirectory"), QStringLiteral("C:\\Servers\\ARK")},
    };
    EXPECT_EQ(found, expected);
    // elements() files texts under local names, without their namespace, so the namespace is
    // looked for in the raw text.
    EXPECT_TRUE(
        xml.contains(QStringLiteral("xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\"")));
}

TEST(LogonTaskDefinition, NamesAndPathsStayTextWhateverTheyHold) {
    // Ampersands and angle brackets are markup in XML; the parsed values equal the originals only
    // if these were escaped.
    const QString program = QStringLiteral("C:\\A&B <工具>\\\"x\"\\Quorvane.exe");
    const QString account = QStringLiteral("PC\\o'<b>&");
    const auto found = elements(logon_task_definition(task_with(program, account)));
    EXPECT_EQ(found.at(QStringLiteral("Actions/Exec/Command")), program);
    EXPECT_EQ(found.at(QStringLiteral("Triggers/LogonTrigger/UserId")), account);
    EXPECT_EQ(found.at(QStringLiteral("Principals/Principal/UserId")), account);
    // Fifteen is the number of texts in the full definition tested above; an unescaped angle
    // bracket would open an element of its own or break the parse.
    EXPECT_EQ(found.size(), 15u) << "no element made from the texts";
}

TEST(LogonTaskDefinition, TheFileIsUtf16WithAByteOrderMark) {
    const LogonTask task =
        task_with(QStringLiteral("C:\\服务器\\Quorvane.exe"), QStringLiteral("PC\\操作员"));
    const QByteArray bytes = logon_task_file_bytes(task);
    ASSERT_GE(bytes.size(), 2);
    // FF FE marks little-endian UTF-16, the byte order the decoder below is told to use for the
    // rest.
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE"));
    QStringDecoder decoder(QStringConverter::Utf16LE);
    EXPECT_EQ(QString(decoder.decode(bytes.mid(2))), logon_task_definition(task));
}

TEST(LogonTaskArguments, QueryCreateAndDeleteNameTheTask) {
    LogonTask task = task_with(QStringLiteral("C:\\Q.exe"), QStringLiteral("PC\\o"));
    // Written with forward slashes, because the create arguments have to carry the path with
    // native separators, which are backslashes on Windows.
    task.definition_file = QStringLiteral("C:/Servers/ARK/utils/logon_task.xml");
    EXPECT_EQ(logon_task_query_arguments(task),
              (QStringList{QStringLiteral("/Query"), QStringLiteral("/TN"), task.name}));
    // Without /F schtasks asks before it replaces or deletes a task, and a run in the background
    // has nobody to answer.
    EXPECT_EQ(
        logon_task_create_arguments(task),
        (QStringList{QStringLiteral("/Create"), QStringLiteral("/TN"), task.name, QStringLiteral("/XML"),
                     QDir::toNativeSeparators(task.definition_file), QStringLiteral("/F")}));
    EXPECT_EQ(
        logon_task_delete_arguments(task),
        (QStringList{QStringLiteral("/Delete"), QStringLiteral("/TN"), task.name, QStringLiteral("/F")}));
}

TEST(SchtasksFailure, IsSchtasksOwnWordsFirstFromItsErrorStream) {
    struct Case {
        const char* name;
        platform::CapturedRun run;
        QString failure;
    };
    // Builds a run that started and ended by itself; the fields for a failed start and a timeout
    // keep their defaults.
    const auto ended = [](int exit_code, std::string out, std::string err) {
        platform::CapturedRun run;
        run.started = true;
        run.exit_code = exit_code;
        run.standard_output = std::move(out);
        run.error_output = std::move(err);
        return run;
    };
    platform::CapturedRun not_started;
    not_started.error = "No such file or directory";
    // With exit code 137 and both streams empty this would read as a plain exit code failure, so
    // the timeout has to be looked at before the exit code.
    platform::CapturedRun hung = ended(137, "", "");
    hung.timed_out = true;
    // An empty failure means success, which exit code 0 alone decides. A blank error stream, here
    // a space and a line break, is empty once trimmed and gives way to the output; with both empty
    // the exit code is all that is left to report, as with 5.
    const Case cases[] = {
        {"success, whatever it wrote", ended(0, "SUCCESS: done\r\n", "WARNING: x\r\n"), QString()},
        {"the error stream, trimmed", ended(1, "", "错误: 拒绝访问。\r\n"),
         QStringLiteral("错误: 拒绝访问。")},
        {"the error stream before the output", ended(1, "INFO: a\r\n", "ERROR: b\r\n"),
         QStringLiteral("ERROR: b")},
        {"the output when the error stream is blank", ended(1, "INFO: a\r\n", " \r\n"),
         QStringLiteral("INFO: a")},
        {"nothing written", ended(5, "", ""), QStringLiteral("schtasks 退出代码 5")},
        {"not started", not_started, QStringLiteral("No such file or directory")},
        {"hung", hung, QStringLiteral("schtasks 未在 30 秒内结束")},
    };
    for (const Case& c : cases) EXPECT_EQ(schtasks_failure(c.run), c.failure) << c.name;
}

}  // namespace
