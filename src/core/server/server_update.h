#pragma once

#include <QStringList>

#include "core/app/app_context.h"
#include "platform/child_process.h"

// steamcmd's arguments, the program first: an anonymous login that installs or
// updates app 2430930, validated, into the server install directory.
QStringList steamcmd_arguments(const PathTable& paths);

// Starts steamcmd in its own folder with a console of its own, after the
// start line and the command line are logged. Nothing is started, and the
// operator is told (in the log, and in a box when `with_boxes`), when
// steamcmd is missing or cannot be started.
std::unique_ptr<platform::ChildProcess> start_steamcmd(AppContext& context, bool with_boxes = true);

// Tells the operator how a steamcmd run ended, in the log and, when
// `with_boxes`, in a box; true when the server is installed and current.
bool report_update(AppContext& context, int exit_code, bool with_boxes = true);
