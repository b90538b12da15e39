#pragma once

#include <QString>
#include <QStringList>

#include "platform/child_process.h"

// Starts `command` (the program's path first) in `working_dir`, both as the
// operator would write them; the program outlives the tool.
platform::ChildProcess::StartResult start_program(const QStringList& command, const QString& working_dir);
