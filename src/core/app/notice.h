#pragma once

#include <QString>

// What the operator is to be told in a box. The core decides what it says;
// the window shows it (core code never opens a box itself).
struct Notice {
    enum class Kind { Information, Warning, Error };
    Kind kind = Kind::Information;
    QString title;
    QString text;

    friend bool operator==(const Notice&, const Notice&) = default;
};
