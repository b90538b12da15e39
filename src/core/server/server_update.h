#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include "core/app/app_context.h"
#include "platform/child_process.h"

// steamcmd's arguments, the program first: an anonymous login that installs or
// updates app 2430930, validated, into the server install directory.
QStringList steamcmd_arguments(const PathTable& paths);

// Starts steamcmd in its own folder with a console of its own and watches it
// until it ends. Every call starts an independent run. Watchers go away with
// `owner`; steamcmd itself keeps running.
void update_server(AppContext& context, QObject* owner);

// Watches one steamcmd run: checks at once, then every 2000 ms, and reports
// how it ended.
void watch_update(AppContext& context, QObject* owner, std::unique_ptr<platform::ChildProcess> steamcmd);
