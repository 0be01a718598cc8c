/*
 * Checks the double that leadingNumber() reads from the front of a text. Each row pairs a text
 * with the one double it must give, and Qt Test runs the test once per row, where QFETCH picks up
 * that row's columns. The rows go from plain forms to the limits of a double, where overflow,
 * underflow and rounding decide the result.
 */
#include "core/number.h"

#include <QTest>
#include <limits>

using namespace nuberan;
using namespace Qt::StringLiterals;

class TestNumber : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void leadingNumber_data();
    void leadingNumber();
};

void TestNumber::leadingNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::addRow("integer") << u"5"_s << 5.0;
    QTest::addRow("fraction") << u"4.25x"_s << 4.25;
    QTest::addRow("spaces anywhere") << u" - 1 2 . 5"_s << -12.5;
    QTest::addRow("exponent") << u"1e1"_s << 10.0;
    QTest::addRow("exponent without digits") << u"3e"_s << 3.0;
    QTest::addRow("plus sign") << u"+7"_s << 7.0;
    QTest::addRow("leading point") << u".5"_s << 0.5;
    // A text that starts with something else gives 0; the 5 further on is not searched for.
    QTest::addRow("no number") << u"v5"_s << 0.0;
    QTest::addRow("sign only") << u"-"_s << 0.0;
    QTest::addRow("full-width digits") << u"５"_s << 0.0;
    QTest::addRow("overflow") << u"1e999"_s << qInf();
    QTest::addRow("underflow") << u"1e-999"_s << 0.0;
    // Beyond a double's range the size of the number decides, not the exponent's sign.
    QTest::addRow("10^309 with a negative exponent")
        << u"1"_s + QString(310, u'0') + u"e-1"_s << qInf();
    QTest::addRow("10^-401 without exponent") << u"0."_s + QString(400, u'0') + u"1"_s << 0.0;
    // The 1 is the 401st decimal, so the value is 10^-401 * 10^500 = 10^99, although each part
    // alone is out of range.
    QTest::addRow("small mantissa, large exponent")
        << u"0."_s + QString(400, u'0') + u"1e500"_s << 1e99;
    QTest::addRow("zero with a huge exponent") << u"0.000e99999999999999999999"_s << 0.0;
    QTest::addRow("exponent beyond any integer") << u"2e99999999999999999999999"_s << qInf();
    QTest::addRow("negative beyond range") << u"-1e400"_s << -qInf();
    // More digits than are kept: the cut ones still round the result.
    QTest::addRow("900 nines") << QString(900, u'9') + u"e-899"_s << 10.0;
    QTest::addRow("long mantissa rounds up") << u"0.1"_s + QString(1000, u'0') + u"1"_s << 0.1;
    QTest::addRow("sign and exponent without digits") << u"2e+"_s << 2.0;
    QTest::addRow("exponent in capitals") << u"2E3"_s << 2000.0;
    QTest::addRow("largest double")
        << u"1.7976931348623157e308"_s << std::numeric_limits<double>::max();
    QTest::addRow("just past the largest double") << u"1.8e308"_s << qInf();
    // 123456789012345688 lies halfway between two doubles: what follows its 18 digits
    // decides, however far from them.
    QTest::addRow("just past a halfway point, 18 digits")
        << u"123456789012345688.000001"_s << 123456789012345696.0;
    // Doubles are 16 apart here: ...680 and ...696 are neighbours and ...688 is their midpoint.
    // Rounding this text to 18 digits first would wrongly make it a tie.
    QTest::addRow("just below a halfway point, 18 digits")
        << u"123456789012345687.999999"_s << 123456789012345680.0;
}

void TestNumber::leadingNumber() {
    QFETCH(QString, text);
    QFETCH(double, number);
    // The qualifier is needed: inside the class the plain name finds the test slot, which takes no
    // argument.
    const double got = nuberan::leadingNumber(text);
    QCOMPARE(got, number);
    // QCOMPARE lets doubles differ by a part in 10^12; the rounding must be exact.
    QVERIFY2(got == number, qPrintable(QString::number(got, 'g', 17)));
}

QTEST_GUILESS_MAIN(TestNumber)
#include "tst_number.moc"
