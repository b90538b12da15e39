/*
 * Lets a test plant fakes, steer them and read back what they did. This passes through files named
 * after the target: a behaviour file is written for the fake to read, and the record and RCON
 * files it appends to are parsed here. Installing clears those files first, so runs counted later
 * belong to the present installation. The port helpers stand apart and share one search, differing
 * only in the bind they try.
 */
#include "support/fake_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

#include "support/fake_program_behaviour.h"

namespace {


// The record is written by the fake's own escape(); one unescape reads it everywhere.
QString unescape(const QString& text) { return QString::fromStdString(fake::unescape(text.toStdString())); }

void install(const QString& fake, const QString& target, const QMap<QString, QString>& behaviour) {
    QDir().mkpath(QFileInfo(target).path());
    // QFile::copy does not overwrite, so the old program must go first. The removal also deletes
    // the behaviour file, which is why the new one is written last.
    remove_fake_program(target);
    if (!QFile::copy(fake, target)) qFatal("cannot copy the fake program");
    QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner | QFile::ExeUser);
    write_fake_program_behaviour(target, behaviour);
}

}  // namespace

QString as_system_program_writes(const QString& text) {
    const bool windows = QSysInfo::kernelType() == QLatin1String("winnt");
    const QByteArray bytes = windows ? text.toLocal8Bit() : text.toUtf8();
    QString out;
    for (const char c : bytes) {
        // Where char is signed c can be negative, so the comparison with 0x80 needs the unsigned
        // byte. On POSIX "é" is the bytes C3 A9 and comes out as \xc3\xa9.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c == '\r')
            out += QStringLiteral("\\r");
        else if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (byte >= 0x80)
            out += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(c);
    }
    return out;
}

QByteArray fake_program_bytes() {
    QFile file(QStringLiteral(FAKE_PROGRAM_PATH));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read the fake program");
    return file.readAll();
}

// Values go in as given, one to a line, so a line break within one must already be escaped.
void write_fake_program_behaviour(const QString& target, const QMap<QString, QString>& behaviour) {
    QDir().mkpath(QFileInfo(target).path());
    QFile file(target + QStringLiteral(".behaviour"));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the fake's behaviour");
    for (auto it = behaviour.begin(); it != behaviour.end(); ++it)
        file.write((it.key() + u'=' + it.value() + u'\n').toUtf8());
}

void install_fake_program(const QString& target, const QMap<QString, QString>& behaviour) {
    install(QStringLiteral(FAKE_PROGRAM_PATH), target, behaviour);
}

void install_fake_server(const QString& target, const QMap<QString, QString>& behaviour) {
    install(QStringLiteral(FAKE_SERVER_PATH), target, behaviour);
}

QStringList fake_server_commands(const QString& target) {
    QStringList commands;
    QFile file(target + QStringLiteral(".rcon"));
    if (!file.open(QIODevice::ReadOnly)) return commands;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // Skips the eight characters of "command="; the login lines are passed over.
        if (line.startsWith(QStringLiteral("command="))) commands << unescape(line.mid(8));
    }
    return commands;
}

namespace {

// A port below those the systems hand out by themselves that `free` (which
// binds it on every address, as the tool's look at a port does) finds free.
template <typename Free>
quint16 unhanded_port(Free free) {
    constexpr int FIRST = 20000;
    constexpr int AFTER_LAST = 32768;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // The upper bound is exclusive, so ports run from 20000 to 32767.
        const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(FIRST, AFTER_LAST));
        if (free(port)) return port;
    }
    qFatal("cannot find a free port");
}

}  // namespace

quint16 free_tcp_port() {
    // The temporary server closes when the lambda returns, which leaves the port free for the
    // server the test starts later.
    return unhanded_port([](quint16 port) { return QTcpServer().listen(QHostAddress::AnyIPv4, port); });
}

quint16 free_udp_port() {
    return unhanded_port([](quint16 port) {
        return QUdpSocket().bind(QHostAddress::AnyIPv4, port, QAbstractSocket::DontShareAddress);
    });
}

// A run is added only at its "end" line, so one still being written is not returned yet. A record
// that cannot be opened means no runs.
std::vector<FakeRun> fake_program_runs(const QString& target) {
    std::vector<FakeRun> runs;
    QFile file(target + QStringLiteral(".record"));
    if (!file.open(QIODevice::ReadOnly)) return runs;
    FakeRun run;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line == QStringLiteral("run")) {
            run = {};
        } else if (line == QStringLiteral("end")) {
            runs.push_back(run);
        } else if (line.startsWith(QStringLiteral("exe_dir="))) {
            run.exe_dir = unescape(line.mid(8));
        } else if (line.startsWith(QStringLiteral("cwd="))) {
            run.cwd = unescape(line.mid(4));
        } else if (line.startsWith(QStringLiteral("arg="))) {
            run.args << unescape(line.mid(4));
        } else if (line.startsWith(QStringLiteral("command_line="))) {
            run.command_line = unescape(line.mid(13));
        }
    }
    return runs;
}

bool wait_for_fake_runs(const QString& target, int count, int timeout_ms) {
    // The whole record is read anew at each poll, and more starts than asked for also satisfy the
    // wait.
    return QTest::qWaitFor([&] { return static_cast<int>(fake_program_runs(target).size()) >= count; },
                           timeout_ms);
}

void remove_fake_program(const QString& target) {
    // One still there after the wait makes the next install fail loudly.
    (void)QTest::qWaitFor([&] { return !QFileInfo::exists(target) || QFile::remove(target); }, 30000);
    // These files may not exist, such as the .rcon file of a plain fake, so the results are
    // ignored.
    QFile::remove(target + QStringLiteral(".record"));
    QFile::remove(target + QStringLiteral(".behaviour"));
    QFile::remove(target + QStringLiteral(".rcon"));
}
