/*
 * Turns the compile-time rows of CONFIG_TABLE into QStrings, and check box texts into bool and
 * back.
 */
#include "core/config/config_table.h"

QString config_name(ConfigKey key) {
    const std::string_view name = config_member(key).name;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString config_default(ConfigKey key) {
    const std::u16string_view text = config_member(key).default_text;
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString config_label(ConfigKey key) {
    const std::u16string_view text = config_member(key).label;
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

bool switch_is_on(ConfigKey key, const QString& text) {
    // The two types differ on odd texts: "yes" keeps auto_restart_on_crash on but reads as off for
    // a plain Switch. Case counts, so "True" is off for a Switch too.
    if (config_member(key).type == ConfigType::SwitchOffOnlyWhenFalse) return text != QStringLiteral("false");
    return text == QStringLiteral("true");
}

QString switch_text(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }
