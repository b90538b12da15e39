#pragma once

#include <QObject>

#include <map>

#include "core/ini/ini_file.h"

struct AppContext;
class ServerSupervisor;

// Settings saved while the server runs reach its copies of the INI files,
// but the server writes GameUserSettings.ini over them when it shuts down,
// from what it loaded at its start. This keeps the last values saved from
// each settings tab while it ran, and once the server has ended (stopped or
// crashed) writes them into its copies again, off the UI thread, before the
// log says so.
class SettingsReapply : public QObject {
    Q_OBJECT
public:
    SettingsReapply(AppContext& context, ServerSupervisor& supervisor, QObject* parent = nullptr);

    // Whether a save now reaches a running server, which takes it only at its next start.
    bool server_running() const;

    // A tab saved `values` into `file`; kept when the server runs.
    void saved(IniFileKind file, const IniValueMap& values);

signals:
    // Every kept save has been written again (or failed, as the log says).
    void reapplied();

private:
    void on_server_exited();

    AppContext& context_;
    ServerSupervisor& supervisor_;
    std::map<IniFileKind, IniValueMap> pending_;
};
