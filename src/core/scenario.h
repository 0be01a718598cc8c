#pragma once

#include "core/record.h"
#include "core/status.h"

#include <QByteArrayView>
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
// warnings of the whole file (a file saved as UTF-8 explains a failure, too).
Status LoadScenario(IntroRecord& record, const QString& path);

// The same rules read plainly, a line at a time from the whole file in memory,
// with none of the fast reader's shortcuts: what the tests and the fuzz targets
// hold LoadScenario to. It reads regular files only: a pipe or a device fails as
// checkRegularFile says, where LoadScenario reads it.
namespace reference {
Status LoadScenario(IntroRecord& record, const QString& path);
} // namespace reference

// "YYYY年M月D日", as the update date is written.
QString formatUpdateDate(const QDate& date);

// The failures both readers explain alike.
namespace detail {
QString missingValue(const QString& path, qsizetype lineNumber, QStringView key);
QString startTooLong(const QString& path, QStringView bcPrefix, qsizetype growth);
// The warning of a read that found none of the keys, and whether to add that the file
// may be a settings file: its name ends in ".pxk" in any case, or `head`, its first
// bytes, holds lines 4 to 6 of one (the support marks, in code page 932 or UTF-8).
QString notScenario(const QString& path, QByteArrayView head);
} // namespace detail

} // namespace nuberan
