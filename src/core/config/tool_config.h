#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "core/app/notice.h"
#include "core/config/config_texts.h"

// config.json: one object of strings, the members of CONFIG_TABLE in its
// order. Read into ConfigTexts, written back from them.

// Why `texts` cannot be saved: the problem of the first member (in the
// file's order) whose text its check refuses; nothing when all pass.
std::optional<QString> config_save_problem(const ConfigTexts& texts);

// config.json as it was read. A missing file gives the defaults. A file that
// exists but cannot be used gives the defaults too, with the reason; so does
// a sealed password that this account cannot unseal (it loads as empty). A
// member the file lacks has its default; a member that is not a string reads
// as its compact JSON text; members the table does not know are passed over.
struct LoadedConfig {
    ConfigTexts texts;
    QString unusable_reason;           // Chinese, for the log; empty when the file was used or is missing
    QList<ConfigKey> unsealable_keys;  // passwords
};
LoadedConfig read_config_file(const QString& config_file);

// The texts alone, as read_config_file gives them.
ConfigTexts load_config(const QString& config_file);

// The exact bytes of config.json for `texts`, passwords sealed; on failure
// (sealing failed) the failure's description instead.
struct ConfigText {
    QByteArray bytes;
    QString error;  // empty on success
};
ConfigText config_file_text(const ConfigTexts& texts);

// Writes config.json atomically. The outcome for the operator: "配置已保存"
// (Information) when it was written, else an Error naming the failure.
Notice save_config(const ConfigTexts& texts, const QString& config_file);
