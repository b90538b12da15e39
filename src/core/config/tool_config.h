#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class MessageBoxes;

// The tool configuration: text values by key. Loaded from a hand-edited file
// it holds whatever the file's object holds; a key it lacks means its default.
using ToolConfig = QMap<QString, QString>;

// The members of config.json, in the order they are written.
extern const QStringList CONFIG_KEYS;
extern const ToolConfig DEFAULT_CONFIG;

// Never fails and reports nothing: any problem with the file gives the
// defaults. A sealed password that this account cannot unseal loads as empty.
ToolConfig load_config(const QString& config_file);

// The exact bytes of config.json for `config`, passwords sealed; on failure
// (sealing failed) the failure's description instead.
struct ConfigText {
    QByteArray bytes;
    QString error;  // empty on success
};
ConfigText config_file_text(const ToolConfig& config);

// Writes config.json atomically and reports the outcome in a box.
void save_config(const ToolConfig& config, const QString& config_file, MessageBoxes& boxes);
