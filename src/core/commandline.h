#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace nuberan {

// The settings file named on the command line: the arguments joined with
// spaces, every double quote removed, taken when it ends in ".pxk".
std::optional<QString> settingsPathFromCommandLine(const QStringList& arguments);
std::optional<QString> settingsPathFromCommandLine(QString commandLine);

// What follows the program's name in a raw Windows command line. The name ends
// where Windows ends it: at the closing quote when it starts with one, else at
// the first space or TAB; the blanks after it are skipped, all else is kept.
QString argumentsOfCommandLine(QStringView commandLine);

} // namespace nuberan
