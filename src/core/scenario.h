#pragma once

#include "core/record.h"
#include "core/status.h"

#include <QDate>
#include <QString>
#include <QStringView>

namespace nuberan {

// Reads a scenario file (*.snr) and fills the automatic fields of the record:
// name, scale, start date, the unit words and their counts, the synopsis, the
// update date and the support marks. It recognises a handful of keys and blocks
// and passes over everything else.
//
// On failure (the file cannot be opened or read, a value key without a value)
// it stops at once: what it wrote before stays written, and the steps after the
// last line do not run. Success or failure, the status carries the encoding
// warnings of what was read (a file saved as UTF-8 explains a failure, too).
Status LoadScenario(IntroRecord& record, const QString& path);

// The same reading with every line through the whole line pipeline, without the
// shortcut for record lines: what the tests and the fuzz targets hold that to.
namespace reference {
Status LoadScenario(IntroRecord& record, const QString& path);
} // namespace reference

// "YYYY年M月D日", as the update date is written.
QString formatUpdateDate(const QDate& date);

// The leading decimal number of a text (sign, digits, fraction, exponent), with
// spaces anywhere ignored and "." as the point whatever the locale; 0 if none.
double leadingNumber(QStringView text);

} // namespace nuberan
