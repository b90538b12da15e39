#pragma once

#include <QString>
#include <variant>

#include "settings_editor/whole_number.h"

// One value of an INI key: a boolean, a whole number, a decimal number or a
// text. The kind matters: 15 and 15.0 are different values, and a whole number
// never passes through a double on its way back to the file.
using IniValue = std::variant<bool, WholeNumber, double, QString>;
