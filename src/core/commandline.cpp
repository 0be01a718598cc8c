#include "core/commandline.h"

using namespace Qt::StringLiterals;

namespace nuberan {

std::optional<QString> settingsPathFromCommandLine(const QStringList& arguments) {
    // Windows hands the program one command line; joining the arguments again
    // rebuilds a path with spaces that was given without quotes.
    return settingsPathFromCommandLine(arguments.join(u' '));
}

std::optional<QString> settingsPathFromCommandLine(QString commandLine) {
    commandLine.remove(u'"');
    if (commandLine.endsWith(u".pxk"_s, Qt::CaseSensitive))
        return commandLine;
    return std::nullopt;
}

} // namespace nuberan
