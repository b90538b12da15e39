/*
 * Describes the Windows scheduled task that starts the tool at logon, and prepares what schtasks
 * needs to query, create or delete it. logon_task_of() gathers the values once, and the other
 * functions turn them into the XML definition, its file bytes and the argument lists. Nothing is
 * run or written here: the bytes have to be in the definition file before the create arguments are
 * used. schtasks_failure() then turns the outcome of a run into text.
 */
#include "core/autostart/logon_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStringEncoder>
#include <QXmlStreamWriter>

#include "platform/task_scheduler.h"

namespace {

const QString TASK_NAMESPACE = QStringLiteral("http://schemas.microsoft.com/windows/2004/02/mit/task");

}  // namespace

LogonTask logon_task_of(const PathTable& paths) {
    LogonTask task;
    task.schtasks = QDir::toNativeSeparators(paths.schtasks_program);
    task.name = logon_task_name(paths.app_dir);
    task.program = QDir::toNativeSeparators(paths.tool_program);
    task.app_dir = QDir::toNativeSeparators(paths.app_dir);
    task.account = QString::fromStdString(platform::current_account());
    // Kept with '/' for the tool's own file access; logon_task_create_arguments() converts it for
    // schtasks.
    task.definition_file = QDir(paths.app_dir).filePath(QStringLiteral("utils/logon_task.xml"));
    return task;
}

QString logon_task_name(const QString& app_dir) {
    // Windows' paths tell neither case nor separators apart: one folder, one
    // name, however it was reached.
    QString folder = app_dir;
    folder.replace(u'\\', u'/');
    folder = QDir::cleanPath(folder).toLower();
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex();
    // Query, create and delete find the task by this name alone, so a change to the normalization
    // or the hash would lose sight of tasks already registered. Eight hex digits keep 32 bits of
    // the hash.
    return QStringLiteral("\\Quorvane\\Quorvane-") + QString::fromLatin1(hash.left(8));
}

QString logon_task_definition(const LogonTask& task) {
    QString xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    const auto element = [&w](const char* name, const QString& text) {
        w.writeTextElement(QLatin1StringView(name), text);
    };
    w.writeStartElement(QStringLiteral("Task"));
    // Applies to the Task element just opened, so it has to come before any child is written.
    w.writeDefaultNamespace(TASK_NAMESPACE);
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.2"));

    w.writeStartElement(QStringLiteral("RegistrationInfo"));
    element("Description", QStringLiteral("开机后自动启动 Quorvane：") + task.app_dir);
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("Triggers"));
    w.writeStartElement(QStringLiteral("LogonTrigger"));
    element("Enabled", QStringLiteral("true"));
    // Limits the trigger to this account's logon; without a UserId, any user's logon would fire
    // it.
    element("UserId", task.account);
    // An ISO 8601 duration: the start comes one minute after the logon.
    element("Delay", QStringLiteral("PT1M"));
    w.writeEndElement();
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("Principals"));
    w.writeStartElement(QStringLiteral("Principal"));
    w.writeAttribute(QStringLiteral("id"), QStringLiteral("Author"));
    element("UserId", task.account);
    // Runs in the user's own logged-on session, so no password has to be stored with the task.
    element("LogonType", QStringLiteral("InteractiveToken"));
    element("RunLevel", QStringLiteral("LeastPrivilege"));
    w.writeEndElement();
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("Settings"));
    // A trigger that fires while the task is still running starts no second instance.
    element("MultipleInstancesPolicy", QStringLiteral("IgnoreNew"));
    // The scheduler's default is true for this setting and the next, which would keep the tool
    // from running on a laptop's battery.
    element("DisallowStartIfOnBatteries", QStringLiteral("false"));
    element("StopIfGoingOnBatteries", QStringLiteral("false"));
    element("Enabled", QStringLiteral("true"));
    // Zero means no limit; by default the scheduler ends a task after three days.
    element("ExecutionTimeLimit", QStringLiteral("PT0S"));
    // The scheduler's default of 7 would run the tool, and the programs it starts, below normal
    // priority.
    element("Priority", QStringLiteral("4"));
    w.writeEndElement();

    w.writeStartElement(QStringLiteral("Actions"));
    // Has to match the Principal's id above, which ties the action to that account.
    w.writeAttribute(QStringLiteral("Context"), QStringLiteral("Author"));
    w.writeStartElement(QStringLiteral("Exec"));
    element("Command", task.program);
    element("WorkingDirectory", task.app_dir);
    w.writeEndElement();
    w.writeEndElement();

    w.writeEndElement();
    // The declared encoding has to agree with the one logon_task_file_bytes() writes; change both
    // together.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n") + xml;
}

QByteArray logon_task_file_bytes(const LogonTask& task) {
    // The declaration says only UTF-16, so the byte order mark is what tells a reader that the
    // bytes are little-endian.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encoder.encode(logon_task_definition(task));
}

QStringList logon_task_query_arguments(const LogonTask& task) {
    return {QStringLiteral("/Query"), QStringLiteral("/TN"), task.name};
}

QStringList logon_task_create_arguments(const LogonTask& task) {
    // /F replaces a task of the same name without asking, so creating again also serves as an
    // update.
    return {QStringLiteral("/Create"),
            QStringLiteral("/TN"),
            task.name,
            QStringLiteral("/XML"),
            QDir::toNativeSeparators(task.definition_file),
            QStringLiteral("/F")};
}

QStringList logon_task_delete_arguments(const LogonTask& task) {
    // Without /F schtasks asks for confirmation and would wait for an answer.
    return {QStringLiteral("/Delete"), QStringLiteral("/TN"), task.name, QStringLiteral("/F")};
}

// An empty result means success. The order of the tests matters: the exit code says something only
// about a run that started and ended in time.
QString schtasks_failure(const platform::CapturedRun& run) {
    if (!run.started) return QString::fromStdString(run.error);
    if (run.timed_out)
        return QStringLiteral("schtasks 未在 %1 秒内结束")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(SCHTASKS_TIME_LIMIT).count());
    if (run.exit_code == 0) return {};
    // The error output goes first, and blank streams are skipped. If both are blank, the exit code
    // is all there is to report.
    for (const std::string& output : {run.error_output, run.standard_output}) {
        const QString text = QString::fromStdString(output).trimmed();
        if (!text.isEmpty()) return text;
    }
    return QStringLiteral("schtasks 退出代码 %1").arg(run.exit_code);
}
