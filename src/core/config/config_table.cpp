#include "core/config/config_table.h"

QString config_name(ConfigKey key) {
    const std::string_view name = config_member(key).name;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString config_default(ConfigKey key) {
    const std::u16string_view text = config_member(key).default_text;
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
