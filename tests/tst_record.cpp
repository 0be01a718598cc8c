/*
 * Checks the fixed data behind a record and the two functions that derive values from its period
 * type. The first tests read a fresh MemoryRecord and walk the field table, comparing lookups by
 * name and by key with the row they started from. The others are table-driven: ProposeImage() may
 * suggest an image for a period type, and TypeLabel() shortens the type to a label. Changing a
 * name, a position or a suggestion list in the table shows up here.
 */
#include "core/periodtypes.h"
#include "core/record.h"

#include <QTest>

using namespace nuberan;

class TestRecord : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initialValues();
    void tableIsConsistent();
    void proposeImage_data();
    void proposeImage();
    void typeLabel_data();
    void typeLabel();
};

void TestRecord::initialValues() {
    const MemoryRecord record;
    QCOMPARE(record.value(lblPath()), QString());
    for (int i = 0; i < kTextFieldCount; ++i)
        QCOMPARE(record.value(txtMain(i)), QString());
    // The period and the image belong together: ProposeImage() gives sengoku.png for this same
    // period type.
    QCOMPARE(record.value(cboMain(0)), QStringLiteral("戦国時代（日本）"));
    QCOMPARE(record.value(cboMain(1)), QStringLiteral("sengoku.png"));
    QCOMPARE(record.value(cboMain(2)), QStringLiteral("◎"));
    QCOMPARE(record.value(cboMain(3)), QStringLiteral("○"));
    QCOMPARE(record.value(cboMain(4)), QStringLiteral("×"));
}

void TestRecord::tableIsConsistent() {
    // Names are the placeholders' and the CLI's keys: each must find its own row.
    for (const FieldInfo& f : fields()) {
        // Addresses are compared, not contents. If two rows shared a name, the lookup could return
        // just one of them and the check would fail for the other.
        const FieldInfo* byName = fieldByName(f.name);
        QVERIFY2(byName == &f, qPrintable(f.name.toString()));
        QCOMPARE(&fieldInfo(f.key), &f);
    }
    // Differs from the real name in its capital S alone, so the lookup must be case-sensitive.
    QCOMPARE(fieldByName(u"Sinario_name"), nullptr);
    // Pins names to positions at both ends of the text fields, so that rows moved in the table are
    // noticed.
    QCOMPARE(fieldInfo(txtMain(0)).name, u"sinario_name");
    QCOMPARE(fieldInfo(txtMain(21)).name, u"version");
    QCOMPARE(fieldInfo(cboMain(4)).name, u"old");

    QList<int> multi;
    for (const FieldInfo& f : fields()) {
        if (f.lines == Lines::multi)
            multi.append(f.key.index);
    }
    // The list is in table order, so this checks both which fields take several lines and the
    // order of their rows.
    QCOMPARE(multi, QList<int>({11, 12, 13}));

    const auto images = fieldInfo(cboMain(1)).suggestions;
    QCOMPARE(images.size(), 11u);
    QCOMPARE(images.back(), u"sengoku.png");
    QCOMPARE(images[9], u"space.jpg");
    // The order of the suggestions counts as well as their number; index 19 is the twentieth
    // entry.
    const auto periods = fieldInfo(cboMain(0)).suggestions;
    QCOMPARE(periods.size(), 27u);
    QCOMPARE(periods.front(), u"旧石器（日本）");
    QCOMPARE(periods[19], u"架空（○○大陸）");
    QCOMPARE(periods.back(), u"二次創作");
}

void TestRecord::proposeImage_data() {
    QTest::addColumn<QString>("periodType");
    QTest::addColumn<QString>("image"); // empty: no proposal

    QTest::addRow("palaeolithic") << QStringLiteral("旧石器（日本）")
                                  << QStringLiteral("sogen2.png");
    QTest::addRow("sengoku") << QStringLiteral("戦国時代（日本）") << QStringLiteral("sengoku.png");
    QTest::addRow("bakumatsu") << QStringLiteral("幕末") << QStringLiteral("sogen2.png");
    QTest::addRow("modern") << QStringLiteral("近代（日本）") << QStringLiteral("gendai_night.jpg");
    QTest::addRow("china") << QStringLiteral("中国史") << QStringLiteral("sangoku.jpg");
    QTest::addRow("europe") << QStringLiteral("欧州史") << QStringLiteral("chusei.jpg");
    QTest::addRow("world") << QStringLiteral("世界史") << QStringLiteral("sogen.jpg");
    QTest::addRow("fictional space")
        << QStringLiteral("架空（宇宙）") << QStringLiteral("space.jpg");
    QTest::addRow("fictional continent")
        << QStringLiteral("架空（○○大陸）") << QStringLiteral("picture1.jpg");
    QTest::addRow("fan work") << QStringLiteral("二次創作") << QStringLiteral("picture1.jpg");
    // Starting with 架空 is not enough: the text must equal a known period type. The rows after this
    // one miss by a suffix, by the width of the brackets and by one space.
    QTest::addRow("typed with 架空") << QStringLiteral("架空（火星）") << QString();
    QTest::addRow("without suffix") << QStringLiteral("戦国時代") << QString();
    QTest::addRow("half-width brackets") << QStringLiteral("戦国時代(日本)") << QString();
    QTest::addRow("trailing space") << QStringLiteral("幕末 ") << QString();
    QTest::addRow("empty") << QString() << QString();
}

void TestRecord::proposeImage() {
    QFETCH(QString, periodType);
    QFETCH(QString, image);
    // No proposal becomes an empty string here, to match the empty cells of the table.
    QCOMPARE(ProposeImage(periodType).value_or(QString()), image);
}

void TestRecord::typeLabel_data() {
    QTest::addColumn<QString>("periodType");
    QTest::addColumn<QString>("label");

    QTest::addRow("palaeolithic") << QStringLiteral("旧石器（日本）") << QStringLiteral("旧石器");
    QTest::addRow("nanbokucho") << QStringLiteral("南北朝時代（日本）")
                                << QStringLiteral("南北朝時代");
    QTest::addRow("sengoku") << QStringLiteral("戦国時代（日本）") << QStringLiteral("戦国時代");
    QTest::addRow("modern") << QStringLiteral("近代（日本）") << QStringLiteral("近代");
    QTest::addRow("present") << QStringLiteral("現代（日本）") << QStringLiteral("現代");
    QTest::addRow("asuka passes") << QStringLiteral("飛鳥時代") << QStringLiteral("飛鳥時代");
    // The bracketed part goes, as it does for 戦国時代（日本）.
    QTest::addRow("fictional japan") << QStringLiteral("架空（日本）") << QStringLiteral("架空");
    QTest::addRow("fully fictional") << QStringLiteral("完全架空") << QStringLiteral("架空");
    // Here 架空 stands in the middle of the text, and the whole still shrinks to that word.
    QTest::addRow("typed fictional") << QStringLiteral("近未来架空戦記") << QStringLiteral("架空");
    QTest::addRow("fan work") << QStringLiteral("二次創作") << QStringLiteral("二次創作");
    QTest::addRow("typed passes") << QStringLiteral("戦国時代") << QStringLiteral("戦国時代");
    // The suffix is not cut from every type: 近代（日本） becomes 近代, but this one passes through
    // unchanged.
    QTest::addRow("other suffix kept")
        << QStringLiteral("江戸時代（日本）") << QStringLiteral("江戸時代（日本）");
    QTest::addRow("empty") << QString() << QString();
}

void TestRecord::typeLabel() {
    QFETCH(QString, periodType);
    QFETCH(QString, label);
    QCOMPARE(TypeLabel(periodType), label);
}

QTEST_GUILESS_MAIN(TestRecord)
#include "tst_record.moc"
