#pragma once

#include "core/record.h"
#include "core/status.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace nuberan {

// A settings file (*.pxk) holds the record as 28 lines with no header: lblPath,
// cboMain(0..4), txtMain(0..21). In the text fields each CR LF travels as a TAB.

// Reads the file line by line into the record; clears nothing first, ignores
// lines beyond 28, and on a failure keeps the fields already set.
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

// The settings file named on the command line: the arguments joined with
// spaces, every double quote removed, taken when it ends in ".pxk".
std::optional<QString> settingsPathFromCommandLine(const QStringList& arguments);
std::optional<QString> settingsPathFromCommandLine(QString commandLine);

// What follows the program's name in a raw Windows command line. The name ends
// where Windows ends it: at the closing quote when it starts with one, else at
// the first space or TAB; the blanks after it are skipped, all else is kept.
QString argumentsOfCommandLine(QStringView commandLine);

// The arguments after the program's name as one text. On Windows it is the raw
// command line, so that two spaces or a TAB inside an unquoted path survive;
// elsewhere `arguments` (without the program) joined with spaces.
QString commandLineText(const QStringList& arguments);

} // namespace nuberan
