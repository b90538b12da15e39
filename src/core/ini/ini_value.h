#pragma once

#include <QMap>
#include <QString>

#include <variant>

#include "core/ini/whole_number.h"

// One value of an INI key: a boolean, a whole number, a decimal number or a
// text. The kind matters: 15 and 15.0 are different values, and a whole number
// never passes through a double on its way back to the file.
using IniValue = std::variant<bool, WholeNumber, double, QString>;

// INI key to value. A reader's map holds the catalogued keys found in the
// file; a tab's save hands the writer one entry for every key of its catalogue.
using IniValueMap = QMap<QString, IniValue>;
