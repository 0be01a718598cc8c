#pragma once

#include "core/record.h"
#include "core/status.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace nuberan {

// A settings file (*.pxk) holds the record as 28 lines with no header: lblPath,
// cboMain(0..4), txtMain(0..21). In the text fields each CR LF travels as a TAB.

// Reads the file line by line into the record; clears nothing first, ignores
// lines beyond 28, and on a failure keeps the fields already set. The status
// carries the file's encoding warnings, on a success and on a failure, and on a
// success a warning when the file has not 28 lines. A file plainly UTF-8
// (plainUtf8Text) is read as UTF-8, with a warning that says so.
Status LoadSettings(IntroRecord& record, const QString& path);

// The file's bytes; a character code page 932 cannot hold is written as "?", a
// CR the line cannot carry as settingsProblems says.
QByteArray settingsBytes(const IntroRecord& record);

// A field that the file cannot hold as it is.
struct SettingsProblem {
    FieldKey key;
    bool unencodable = false; // characters code page 932 lacks, written as "?"
    // A CR that would end the file's line: in lines 1 to 6 any CR, in a text field
    // one not followed by LF. A text field writes it as a line break (read back as
    // CR LF), lines 1 to 6 leave it out; either way every later line stays in place.
    bool lineBreak = false;
};

// Every such field, in file order, with what is wrong with it.
QList<SettingsProblem> settingsProblems(const IntroRecord& record);

// The fields of settingsProblems, in file order, so that the caller can ask or
// warn before saving.
QList<FieldKey> unrepresentableFields(const IntroRecord& record);

// Writes settingsBytes atomically: a failed save leaves the former file whole.
Status writeSettings(const IntroRecord& record, const QString& path);

} // namespace nuberan
