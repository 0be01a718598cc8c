#pragma once

// Another running program of the test's own name, as another window is to QLockFile:
// the test program itself, started with "--hold", which waits until its input closes.
// A suite that needs one ends with NUBERAN_TEST_MAIN_WITH_SIBLING(TestClass).

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QTest>
#include <cstdio>
#include <cstring>

namespace nuberan::test {

class Sibling {
public:
    Sibling() {
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold")});
        m_process.waitForStarted();
    }
    ~Sibling() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10'000))
            m_process.kill();
        m_process.waitForFinished();
    }
    Sibling(const Sibling&) = delete;
    Sibling& operator=(const Sibling&) = delete;
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// The sibling's part: true once its input has closed.
inline bool heldAsSibling(int argc, char* argv[]) {
    if (argc != 2 || std::strcmp(argv[1], "--hold") != 0)
        return false;
    while (std::getchar() != EOF) {
    }
    return true;
}

} // namespace nuberan::test

#define NUBERAN_TEST_MAIN_WITH_SIBLING(TestClass)                                                  \
    int main(int argc, char* argv[]) {                                                             \
        if (nuberan::test::heldAsSibling(argc, argv))                                              \
            return 0;                                                                              \
        QCoreApplication app(argc, argv);                                                          \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
