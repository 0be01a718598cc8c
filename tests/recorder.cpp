// Stands in for a program that the code under test starts: writes the arguments it was
// given, its command line as the settings reader sees it and, on Windows, how it was asked
// to show its window, as one JSON object to the file named by NUBERAN_RECORD, then exits.

#include "platform/platform.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    QJsonObject record{{u"arguments"_s, QJsonArray::fromStringList(arguments)},
                       {u"commandLine"_s, nuberan::platform::commandLineText(arguments)}};
#ifdef Q_OS_WIN
    STARTUPINFOW startup{};
    GetStartupInfoW(&startup);
    record.insert(u"showWindow"_s,
                  (startup.dwFlags & STARTF_USESHOWWINDOW) ? int(startup.wShowWindow) : -1);
#endif
    // Written whole or not at all, so that a test waiting for the file never reads half.
    QSaveFile file(qEnvironmentVariable("NUBERAN_RECORD"));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(QJsonDocument(record).toJson(QJsonDocument::Compact));
    return file.commit() ? 0 : 1;
}
