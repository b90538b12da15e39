#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

// Puts a copy of the fake program at `target` (creating folders) with the
// given behaviour (keys as described in fake_program.cpp).
void install_fake_program(const QString& target, const QMap<QString, QString>& behaviour = {});

struct FakeRun {
    QString exe_dir;
    QString cwd;
    QStringList args;
};

// What the fake at `target` recorded so far, one entry per start.
std::vector<FakeRun> fake_program_runs(const QString& target);

// Waits (running the event loop) until `count` starts were recorded.
bool wait_for_fake_runs(const QString& target, int count, int timeout_ms = 10000);
