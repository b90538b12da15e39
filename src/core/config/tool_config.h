#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

#include "core/app/notice.h"
#include "core/config/config_table.h"

// The tool configuration: text values by key. Loaded from a hand-edited file
// it holds whatever the file's object holds; a key it lacks means its default.
using ToolConfig = QMap<QString, QString>;

// The members of config.json, in the order they are written, and their
// defaults: CONFIG_TABLE's names and defaults as text.
extern const QStringList CONFIG_KEYS;
extern const ToolConfig DEFAULT_CONFIG;

// The text of `key`, or its default when the configuration lacks it.
QString config_value(const ToolConfig& config, ConfigKey key);
// A check box's member, read as its type says.
bool config_switch(const ToolConfig& config, ConfigKey key);
// A Seconds member; a text that is not a whole number of seconds in
// 1..86400 gives the default.
std::chrono::seconds config_seconds(const ToolConfig& config, ConfigKey key);

// Why `config` cannot be saved: the problem of the first member (in the
// file's order) whose text its check refuses; nothing when all pass. A
// member the configuration lacks counts with its default.
std::optional<QString> config_save_problem(const ToolConfig& config);

// config.json as it was read. A missing file gives the defaults. A file that
// exists but cannot be used gives the defaults too, with the reason; so does
// a sealed password that this account cannot unseal (it loads as empty).
struct LoadedConfig {
    ToolConfig config;
    QString unusable_reason;     // Chinese, for the log; empty when the file was used or is missing
    QStringList unsealable_keys;  // "server_password", "admin_password"
};
LoadedConfig read_config_file(const QString& config_file);

// The configuration alone, as read_config_file gives it.
ToolConfig load_config(const QString& config_file);

// The exact bytes of config.json for `config`, passwords sealed; on failure
// (sealing failed) the failure's description instead.
struct ConfigText {
    QByteArray bytes;
    QString error;  // empty on success
};
ConfigText config_file_text(const ToolConfig& config);

// Writes config.json atomically. The outcome for the operator: "配置已保存"
// (Information) when it was written, else an Error naming the failure.
Notice save_config(const ToolConfig& config, const QString& config_file);
