#pragma once

#include <QStringView>

namespace nuberan {

// The leading decimal number of a text (sign, digits, fraction, exponent), with
// spaces anywhere ignored and "." as the point whatever the locale; 0 if none.
double leadingNumber(QStringView text);

} // namespace nuberan
