#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

namespace nuberan {

// Exit statuses scripts rely on.
enum CliExit { exitOk = 0, exitFailed = 1, exitUsage = 2 };

// Runs nuberan-cli's actions in the order given (`arguments` without the program
// name). Output goes to `out` and messages to `err`, both UTF-8; `programFolder`
// holds the default template.
int runCli(const QStringList& arguments, QIODevice& out, QIODevice& err,
           const QString& programFolder);

} // namespace nuberan
