#pragma once

#include <QString>
#include <cstdint>

// A count of bytes as "B", "KB", "MB", "GB" or "TB" with two decimals
// ("1.50 KB"). The unit is chosen before rounding, so 1048575 bytes read
// "1024.00 KB"; TB is the largest unit.
QString format_size(std::uint64_t size);
