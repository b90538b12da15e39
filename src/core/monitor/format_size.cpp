/*
 * Scales a byte count down by 1024s and prints it with its unit.
 */
#include "core/monitor/format_size.h"

#include <array>

QString format_size(std::uint64_t size) {
    static const std::array<QString, 5> UNITS = {
        QStringLiteral("B"),  QStringLiteral("KB"), QStringLiteral("MB"),
        QStringLiteral("GB"), QStringLiteral("TB"),
    };
    double value = static_cast<double>(size);
    std::size_t unit = 0;
    // The second test stops at the last unit: 2^50 bytes read "1024.00 TB".
    while (value >= 1024.0 && unit + 1 < UNITS.size()) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 2) + u' ' + UNITS[unit];
}
