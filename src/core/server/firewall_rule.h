#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "platform/elevated_run.h"

struct AppContext;

// The inbound rule of Windows' firewall that lets players reach a server's
// game port (UDP), added with netsh (the path table's netsh_program).

// "Quorvane <server name> UDP <port>", without the double quotes and control
// characters the server's name may hold: a quote would end the rule's
// quoted name on netsh's command line.
QString firewall_rule_name(const QString& server_name, int port);

// netsh's command line after its own name, for the rule of `server_name`'s game port.
QString firewall_rule_parameters(const QString& server_name, int port);

// The log line for an attempt to add the rule named `rule_name`:
// "已添加防火墙规则：<name>", "已取消添加防火墙规则" when the prompt was
// refused, "添加防火墙规则失败：<reason>" otherwise.
QString firewall_outcome_line(const platform::ElevatedRun& run, const QString& rule_name);

// Adds the rule for the game port (none: the 游戏端口Port field could not be
// read, which the log says), through the system's administrator prompt for
// netsh alone, off the UI thread; logs the outcome, then calls `done` on
// `owner`'s thread. Nothing is logged or called once `owner` is gone.
void add_firewall_rule(AppContext& context, QObject* owner, const QString& server_name,
                       std::optional<quint16> port, std::function<void()> done);
