#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace nuberan {

// The settings file named on the command line: the arguments joined with
// spaces, every double quote removed, taken when it ends in ".pxk".
std::optional<QString> settingsPathFromCommandLine(const QStringList& arguments);
std::optional<QString> settingsPathFromCommandLine(QString commandLine);

} // namespace nuberan
