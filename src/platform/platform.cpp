/*
 * Cuts the program's name off a raw command line in one forward scan, and starts the editor that
 * textEditorStart chooses.
 */
#include "platform/platform.h"

// What platform.h offers alike on every system.

namespace nuberan::platform {

QString argumentsOfCommandLine(QStringView commandLine) {
    const auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype at = 0;
    if (commandLine.startsWith(u'"')) {
        const qsizetype close = commandLine.indexOf(u'"', 1);
        // Without a closing quote the whole text counts as the name, and the result is empty.
        at = close < 0 ? commandLine.size() : close + 1;
    } else {
        while (at < commandLine.size() && !isBlank(commandLine[at]))
            ++at;
    }
    while (at < commandLine.size() && isBlank(commandLine[at]))
        ++at;
    // `at` is at most the size, which sliced accepts.
    return commandLine.sliced(at).toString();
}

Failure startTextEditor(const QString& path) {
    return startEditorProgram(textEditorStart(path), path);
}

} // namespace nuberan::platform
