/*
 * Holds each member's text and its seal in two arrays, both indexed by the key's number.
 */
#include "core/config/config_texts.h"

ConfigTexts::ConfigTexts() {
    for (const ConfigMember& member : CONFIG_TABLE) texts_[index(member.key)] = config_default(member.key);
}

void ConfigTexts::set(ConfigKey key, const QString& text) {
    if (texts_[index(key)] == text) return;
    texts_[index(key)] = text;
    // The seal belongs to the old text; if kept, a save could write the former password back.
    sealed_[index(key)].clear();
}

void ConfigTexts::set_sealed(ConfigKey key, const QString& plain, const QString& sealed) {
    texts_[index(key)] = plain;
    sealed_[index(key)] = sealed;
}
