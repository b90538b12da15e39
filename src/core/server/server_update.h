#pragma once

#include <QStringList>

#include <optional>

#include "core/app/app_context.h"
#include "core/app/notice.h"
#include "core/update/steamcmd_output.h"
#include "platform/child_process.h"

// steamcmd's arguments, the program first: an anonymous login that installs or
// updates app 2430930, validated, into the server install directory.
QStringList steamcmd_arguments(const PathTable& paths);

// Starts steamcmd in its own folder with a console of its own, after the
// start line and the command line are logged. Nothing is started when
// steamcmd is missing or cannot be started: the log says why, or, when
// someone waits for it (`attended`), the notice for a box does.
struct SteamcmdStart {
    std::unique_ptr<platform::ChildProcess> process;
    std::optional<Notice> notice;  // for a box, when nothing was started
};
SteamcmdStart start_steamcmd(const AppContext& context, bool attended);

// Where steamcmd writes what its console shows.
QString steamcmd_log_file(const PathTable& paths);

// How a steamcmd run ended (`ending` read from its exit code and its lines;
// the code is UNKNOWN_EXIT_CODE for a steamcmd found running): logged here,
// and the box that says it to an operator who waits for it. `updated` when
// the server is installed and its manifest, read after the run, says
// complete (`manifest_complete`).
struct UpdateReport {
    bool updated = false;
    Notice notice;
};
UpdateReport report_update(const AppContext& context, SteamcmdEnding ending, int exit_code, bool manifest_complete);
