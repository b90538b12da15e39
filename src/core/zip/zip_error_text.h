#pragma once

#include <zip.h>

#include <QString>

// What went wrong inside libzip, in the operator's language where the kind of
// failure is one an operator meets (a damaged or cut-off zip, a full disk);
// libzip's own English text otherwise. The system's reason follows after "：".
QString zip_error_text(zip_error_t* error);
QString zip_error_text(int zip_code);

// Whether the error means the zip's bytes are wrong, as opposed to the file
// not being readable at all.
bool zip_error_is_damage(const zip_error_t* error);
