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

QString argumentsOfCommandLine(QStringView commandLine) {
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype at = 0;
    if (commandLine.startsWith(u'"')) {
        const qsizetype close = commandLine.indexOf(u'"', 1);
        at = close < 0 ? commandLine.size() : close + 1;
    } else {
        while (at < commandLine.size() && !isBlank(commandLine[at]))
            ++at;
    }
    while (at < commandLine.size() && isBlank(commandLine[at]))
        ++at;
    return commandLine.sliced(at).toString();
}

} // namespace nuberan
