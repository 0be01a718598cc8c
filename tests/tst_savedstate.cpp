// Whether the window's input is in a settings file, on plain records.
#include "core/record.h"
#include "window/savedstate.h"

#include <QTest>

using namespace nuberan;
using namespace nuberan::window;
using namespace Qt::StringLiterals;

// Replays short scripts of edits and saves on an in-memory record and checks whether SavedState
// then reports unsaved input. Each data row holds the steps and the expected answer; the test
// applies them in order to one record and one SavedState, handing the record over at each save,
// and asks once at the end.
class TestSavedState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void unsaved_data();
    void unsaved();
};

// Each step is "set NAME VALUE" (a field or the path box, by its name; no value: empty)
// or "saved" (written to or read from a settings file).
void TestSavedState::unsaved_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("unsaved");

    QTest::addRow("fresh") << QStringList{} << false;
    QTest::addRow("a field typed") << QStringList{u"set biko 備考"_s} << true;
    QTest::addRow("the path box set") << QStringList{u"set path C:\\a.snr"_s} << true;
    QTest::addRow("a drop-down chosen") << QStringList{u"set period_type 架空（日本）"_s} << true;
    QTest::addRow("typed, then saved") << QStringList{u"set biko 備考"_s, u"saved"_s} << false;
    QTest::addRow("typed after a save")
        << QStringList{u"set biko 備考"_s, u"saved"_s, u"set kibo 小"_s} << true;
    QTest::addRow("the path box after a save")
        << QStringList{u"set biko 備考"_s, u"saved"_s, u"set path C:\\b.snr"_s} << true;
    // The answer depends on the values, not on whether an edit happened since the save.
    QTest::addRow("typed back to what was saved")
        << QStringList{u"set biko 備考"_s, u"saved"_s, u"set biko 別"_s, u"set biko 備考"_s}
        << false;
    // The record differs from the saved one here, yet equals a fresh one, so false is expected.
    QTest::addRow("the fresh page after a save: nothing to lose")
        << QStringList{u"set biko 備考"_s, u"saved"_s, u"set biko"_s} << false;
    QTest::addRow("the fresh record saved, then typed")
        << QStringList{u"saved"_s, u"set biko 備考"_s} << true;
    QTest::addRow("the last save counts")
        << QStringList{u"set biko 一"_s, u"saved"_s, u"set biko 二"_s, u"saved"_s, u"set biko 一"_s}
        << true;
}

void TestSavedState::unsaved() {
    QFETCH(QStringList, steps);
    QFETCH(bool, unsaved);
    SavedState state;
    MemoryRecord record;
    for (const QString& step : std::as_const(steps)) {
        if (step == u"saved") {
            state.saved(record);
            continue;
        }
        // An unknown name ends the row as a failure before the pointer is used.
        const FieldInfo* f = fieldByName(step.section(u' ', 1, 1));
        QVERIFY2(f, qPrintable(step));
        // Section 2 runs to the end of the step, so a value may contain spaces; "set biko" has
        // none and yields an empty string, which clears the field.
        record.setValue(f->key, step.section(u' ', 2));
    }
    QCOMPARE(state.unsaved(record), unsaved);
}

QTEST_APPLESS_MAIN(TestSavedState)
#include "tst_savedstate.moc"
