#pragma once

#include <QString>
#include <array>

#include "core/config/config_table.h"

// The members of config.json as texts, one for each row of CONFIG_TABLE, as
// the file or the operator's fields hold them. A hand-edited file may hold
// anything; these keep it as it is, so that a save writes back what it did
// not change byte for byte. ServerSettings reads them as their types say.
class ConfigTexts {
public:
    // Every member at its default.
    ConfigTexts();

    const QString& operator[](ConfigKey key) const { return texts_[index(key)]; }
    void set(ConfigKey key, const QString& text);

    // A password as config.json held it, sealed, together with its plain
    // text: a save that finds the password unchanged writes the same sealed
    // text again rather than a new seal of it, which would differ in every
    // byte. Setting another text forgets it.
    void set_sealed(ConfigKey key, const QString& plain, const QString& sealed);
    // Empty when the member holds no sealed text as read.
    const QString& sealed(ConfigKey key) const { return sealed_[index(key)]; }

    // The texts alike; how a password was sealed does not count.
    friend bool operator==(const ConfigTexts& a, const ConfigTexts& b) { return a.texts_ == b.texts_; }

private:
    static std::size_t index(ConfigKey key) { return static_cast<std::size_t>(key); }

    std::array<QString, CONFIG_TABLE.size()> texts_;
    std::array<QString, CONFIG_TABLE.size()> sealed_;
};
