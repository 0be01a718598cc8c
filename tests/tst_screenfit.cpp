// The window on screens too small for it. Runs on the offscreen platform with the
// screens of data/screens/laptop-and-desktop.json: a 1366×768 laptop at 150 %, the
// primary one, a 1920×1080 desktop at 100 %, and beside them the laptop at 125 % and
// 200 % and a 1024×600 netbook at 100 %.
#include "window/controls.h"
#include "window/form1.h"
#include "window/screenfit.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace nuberan;
using namespace nuberan::window;
using namespace Qt::StringLiterals;

namespace {

// The window only asks when a command runs; these tests run none.
class QuietPlatform final : public WindowPlatform {
public:
    // The overrides answer at once without opening a dialog, so a question raised during a test
    // cannot leave it waiting for a user.
    std::optional<QString> openFile(const QString&, const QString&) override { return {}; }
    std::optional<QString> saveFile(const QString&, const QString&) override { return {}; }
    void noteFile(const QString&) override {}
    Answer ask(const QString&, Answer defaultAnswer) override { return defaultAnswer; }
    SaveAnswer askSave(const QString&) override { return SaveAnswer::cancel; }
    RestoreAnswer askRestore(const QString&, const QStringList&) override { return {}; }
    void inform(const QString&) override {}
    void warn(const QString&) override {}
    Status setClipboardText(const QString&) override { return Status::success(); }
    Status startEditor(const QString&) override { return Status::success(); }
    void showMessage(const QString&) override {}
};

// Taken from the layout constant, whereas the tables below hold results worked out for 873 × 692.
// A change to kClientArea means working those rows out again.
const QSize kClient = kClientArea.pixels().size(); // 873 × 692

// Looks a screen up by the name given in the screens file. It returns null when none matches, so
// callers check the result before using it.
QScreen* screenNamed(const QString& name) {
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == name)
            return s;
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for its
// namesake. The first three tests call the geometry functions with plain numbers; the others drive
// a real form across the configured screens.
class TestScreenFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void fit_data();
    void fit();
    void scaledEdges_data();
    void scaledEdges();
    void keptInside_data();
    void keptInside();

    void fitsSmallScreen();
    void exactOnLargeScreen();
    void screenChangeScalesAgain();
    void styleAtScale_data();
    void styleAtScale();
    void dropDownLines();

private:
    // Moves the window onto `screen`, as the user would, and waits for its new scale.
    void moveTo(const QScreen& screen);
    // Every control and label inside the client area, the frame inside the available area.
    void verifyInside(const QScreen& screen);

    // Declared before m_form, which is constructed with it, so that it is destroyed after the
    // form.
    QuietPlatform m_platform;
    std::unique_ptr<Form1> m_form;
};

// Runs before each test and each data row, so no row inherits a scale or position from the one
// before. Load is left to the tests, because one of them must choose the screen first.
void TestScreenFit::init() {
    m_form = std::make_unique<Form1>(m_platform, QString(), SiteUrls{});
}

void TestScreenFit::cleanup() {
    m_form.reset();
}

// Screens in device-independent pixels, as Qt reports them; frames as Windows and
// openbox draw them.
void TestScreenFit::fit_data() {
    // The values streamed into a row follow the order of these columns, and QFETCH finds them by
    // name and exact type.
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QPoint>("position");

    // Left, top, right, bottom: the frame adds 6 to the width and 29 to the height, so the
    // unscaled window takes 879 × 721. Row names are printf formats, hence the doubled percent
    // signs.
    const QMargins windows(3, 26, 3, 3);
    // Centred on the whole screen, not on the available area: (1920 − 879) / 2 gives 520 and (1080
    // − 721) / 2 gives 179, fractions dropped.
    QTest::addRow("1920x1080 at 100 %%: exact and centred")
        << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1040) << 1.0 << windows << 1.0 << kClient
        << QPoint(520, 179);
    // The frame takes 31 of the 688 available pixels, leaving 657 for a client 692 high. The width
    // follows: 873 × 657 / 692 rounds to 829. Centring on the screen would put the top at 16, so
    // the window is pulled up to 0 to clear the taskbar.
    QTest::addRow("1920x1080 at 150 %%: taller than the area above the taskbar")
        << QRect(0, 0, 1280, 720) << QRect(0, 0, 1280, 688) << 1.5 << QMargins(3, 28, 3, 3)
        << 657.0 / 692 << QSize(829, 657) << QPoint(222, 0);
    QTest::addRow("1366x768 at 125 %%")
        << QRect(0, 0, 1093, 614) << QRect(0, 0, 1093, 584) << 1.25 << windows << 555.0 / 692
        << QSize(700, 555) << QPoint(193, 0);
    QTest::addRow("1366x768 at 150 %% under openbox")
        << QRect(0, 0, 911, 512) << QRect(0, 0, 911, 512) << 1.5 << QMargins(1, 15, 1, 3)
        << 494.0 / 692 << QSize(623, 494) << QPoint(143, 0);
    QTest::addRow("1366x768 at 200 %% under openbox")
        << QRect(0, 0, 683, 384) << QRect(0, 0, 683, 384) << 2.0 << QMargins(1, 11, 1, 1)
        << 372.0 / 692 << QSize(469, 372) << QPoint(106, 0);
    // Negative margins count as zero: 512 − 21 leaves 491. Taken as they stand, they would give
    // 492 and a window one pixel too high.
    QTest::addRow("1366x768 at 150 %% under Wine: borders reported below none")
        << QRect(0, 0, 911, 512) << QRect(0, 0, 911, 512) << 1.5 << QMargins(-1, 21, -1, -1)
        << 491.0 / 692 << QSize(619, 491) << QPoint(146, 0);
    // 692 + 29 is exactly 721, so the boundary itself must not cause scaling; the next row, one
    // pixel less, must.
    QTest::addRow("exactly as high as the frame")
        << QRect(0, 0, 1024, 721) << QRect(0, 0, 1024, 721) << 1.0 << windows << 1.0 << kClient
        << QPoint(72, 0);
    QTest::addRow("one pixel short") << QRect(0, 0, 1024, 720) << QRect(0, 0, 1024, 720) << 1.0
                                     << windows << 691.0 / 692 << QSize(872, 691) << QPoint(73, 0);
    // Here the width decides: 800 − 6 leaves 794 of 873, and the height shrinks by the same factor
    // to 629 although there is room for more.
    QTest::addRow("too narrow only") << QRect(0, 0, 800, 1080) << QRect(0, 0, 800, 1040) << 1.0
                                     << windows << 794.0 / 873 << QSize(794, 629) << QPoint(0, 211);
    // The centred x would be 72, which lies under the taskbar, so the left edge of the available
    // area wins.
    QTest::addRow("taskbar on the left pushes the centred frame right")
        << QRect(0, 0, 1024, 768) << QRect(100, 0, 924, 768) << 1.0 << windows << 1.0 << kClient
        << QPoint(100, 23);
    // Centring gives a top of 20, inside the taskbar's 40 pixels, so the frame moves down to 40.
    QTest::addRow("taskbar at the top of a small screen")
        << QRect(0, 0, 800, 600) << QRect(0, 40, 800, 560) << 1.0 << windows << 531.0 / 692
        << QSize(670, 531) << QPoint(62, 40);
    // Positions are in desktop coordinates: 1920 + (1280 − 880) / 2 is 2120. The uneven side
    // margins make this frame 880 wide.
    QTest::addRow("second screen's origin")
        << QRect(1920, 0, 1280, 1024) << QRect(1920, 0, 1280, 1024) << 1.0 << QMargins(3, 25, 4, 3)
        << 1.0 << kClient << QPoint(2120, 152);
    QTest::addRow("no available area reported: the screen stands in")
        << QRect(0, 0, 1366, 768) << QRect() << 1.0 << windows << 1.0 << kClient << QPoint(243, 23);
    // Fitting would need 211 / 692, about 0.30, but the scale stops at 0.5. The 443 × 375 frame
    // then overflows the screen and is placed at the corner, not centred.
    QTest::addRow("below the smallest scale: title bar at the top-left")
        << QRect(0, 0, 320, 240) << QRect(0, 0, 320, 240) << 1.0 << windows << 0.5
        << QSize(437, 346) << QPoint(0, 0);
    // The lower limit is divided by the device pixel ratio, so at 2.0 it is 0.25 and the 0.30 that
    // fits is allowed.
    QTest::addRow("the same screen at 200 %% may go smaller")
        << QRect(0, 0, 320, 240) << QRect(0, 0, 320, 240) << 2.0 << windows << 211.0 / 692
        << QSize(266, 211) << QPoint(24, 0);
}

void TestScreenFit::fit() {
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(qreal, ratio);
    QFETCH(QMargins, frame);
    QFETCH(qreal, scale);
    QFETCH(QSize, client);
    QFETCH(QPoint, position);

    const WindowFit fit = fitWindow({screen, available, ratio}, frame, kClient);
    // QCOMPARE allows floating-point values a tiny relative difference, so a quotient need not
    // match to the last bit. That is too lenient for scale 1, which is therefore checked again
    // with ==.
    QCOMPARE(fit.scale, scale);
    QCOMPARE(fit.client, client);
    QCOMPARE(fit.position, position);
    if (scale == 1)
        QVERIFY(fit.scale == 1); // exactly, not only nearly
    // The frame inside the area wherever the scale allows it.
    const QRect area = available.isEmpty() ? screen : available;
    // At the lower limit the frame may be larger than the area, so containment is demanded only
    // above it. At the limit only the top-left corner is promised.
    if (scale > kSmallestDeviceScale / ratio)
        QVERIFY(area.contains(QRect(fit.position, fit.client.grownBy(frame))));
    else
        QCOMPARE(fit.position, area.topLeft());
}

void TestScreenFit::scaledEdges_data() {
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QRect>("expected");

    QTest::addRow("scale 1 leaves it") << QRect(616, 656, 73, 25) << 1.0 << QRect(616, 656, 73, 25);
    // Two rectangles that touch at x = 3 still touch at x = 2.
    QTest::addRow("left of a seam") << QRect(0, 0, 3, 10) << 0.5 << QRect(0, 0, 2, 5);
    // Edges are rounded, not widths: 3 × 0.5 rounds to 2 and 6 × 0.5 is 3, leaving a width of 1.
    // Rounding the width by itself would give 2 and move the right edge to 4.
    QTest::addRow("right of a seam") << QRect(3, 0, 3, 10) << 0.5 << QRect(2, 0, 1, 5);
    QTest::addRow("閉じる at 150 %% on 1920x1080")
        << QRect(776, 656, 73, 25) << 657.0 / 692 << QRect(737, 623, 69, 24);
}

void TestScreenFit::scaledEdges() {
    QFETCH(QRect, rect);
    QFETCH(qreal, scale);
    QFETCH(QRect, expected);
    QCOMPARE(scaledRect(rect, scale), expected);
}

void TestScreenFit::keptInside_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("expected");

    // The area: 1366 × 728 below a 40-pixel panel.
    QTest::addRow("inside stays") << QRect(100, 100, 879, 600) << QPoint(100, 100);
    // 700 + 879 passes the right edge at 1366, so x becomes 1366 − 879 = 487. In the next row the
    // bottom edge is 40 + 728 = 768, which gives y = 168.
    QTest::addRow("out on the right") << QRect(700, 100, 879, 600) << QPoint(487, 100);
    QTest::addRow("out at the bottom") << QRect(100, 300, 879, 600) << QPoint(100, 168);
    QTest::addRow("title bar under the panel") << QRect(100, 10, 879, 600) << QPoint(100, 40);
    // When both sides cannot fit, the top-left corner wins, which keeps the title bar reachable.
    QTest::addRow("larger than the area") << QRect(-50, -50, 1400, 800) << QPoint(0, 40);
}

void TestScreenFit::keptInside() {
    QFETCH(QRect, frame);
    QFETCH(QPoint, expected);
    // The qualifier is needed: inside the class, the plain name would find this test slot and hide
    // the function under test.
    QCOMPARE(window::keptInside(QRect(0, 40, 1366, 728), frame), expected);
}

// A failed check returns from this helper only. The test is marked as failed, but its caller
// carries on with the next statement.
void TestScreenFit::verifyInside(const QScreen& screen) {
    QVERIFY2(screen.availableGeometry().contains(m_form->frameGeometry()),
             qPrintable(u"frame %1,%2 %3x%4"_s.arg(m_form->frameGeometry().x())
                            .arg(m_form->frameGeometry().y())
                            .arg(m_form->frameGeometry().width())
                            .arg(m_form->frameGeometry().height())));
    const QRect client = m_form->rect();
    for (const ControlInfo& info : kControls)
        QVERIFY2(client.contains(m_form->control(info)->geometry()), qPrintable(controlName(info)));
    for (const QLabel* label : m_form->findChildren<QLabel*>())
        QVERIFY2(client.contains(label->geometry()), qPrintable(label->objectName()));
}

// The laptop at 150 % has 911 × 512 device-independent pixels: the window is drawn
// smaller, all of it, and its frame is on the screen.
void TestScreenFit::fitsSmallScreen() {
    QScreen* laptop = QGuiApplication::primaryScreen();
    QCOMPARE(laptop->name(), u"1 laptop"_s);
    QCOMPARE(laptop->geometry().size(), QSize(911, 512));
    m_form->Load(QString());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QCOMPARE(m_form->windowHandle()->screen(), laptop);

    // Read only once the window is exposed, because the window system reports the frame margins
    // after the window has been mapped.
    const QMargins frame = m_form->windowHandle()->frameMargins();
    const qreal k = m_form->scale();
    QVERIFY2(k < 1, qPrintable(QString::number(k)));
    QCOMPARE(m_form->size(), scaledRect(kClientArea.pixels(), k).size());
    // Height is the tighter limit on this screen, so the scaled frame must use up the full 512
    // pixels, not merely stay within them.
    QCOMPARE(m_form->height() + frame.top() + frame.bottom(), 512);
    QCOMPARE(m_form->font().pointSizeF(), 11.25 * k);
    // Equal minimum and maximum sizes keep the user from resizing the window away from its scale.
    QVERIFY(m_form->minimumSize() == m_form->maximumSize());
    verifyInside(*laptop);
    for (const ControlInfo& info : kControls)
        QCOMPARE(m_form->control(info)->geometry(), scaledRect(info.rect.pixels(), k));
}

void TestScreenFit::exactOnLargeScreen() {
    QScreen* desktop = screenNamed(u"2 desktop"_s);
    QVERIFY(desktop);
    // The screen is chosen before Load, and the scale is checked before show: Load alone must
    // already have fitted the window to the desktop.
    m_form->setScreen(desktop);
    m_form->move(desktop->geometry().topLeft());
    m_form->Load(QString());
    QCOMPARE(m_form->scale(), 1.0);
    QCOMPARE(m_form->size(), kClient);
    QCOMPARE(m_form->font().pointSizeF(), 11.25);
    for (const ControlInfo& info : kControls)
        QCOMPARE(m_form->control(info)->geometry(), info.rect.pixels());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    verifyInside(*desktop);
}

// Dragged to the desktop, the window is drawn at its own size; back on the laptop,
// smaller again.
void TestScreenFit::screenChangeScalesAgain() {
    QScreen* laptop = QGuiApplication::primaryScreen();
    QScreen* desktop = screenNamed(u"2 desktop"_s);
    QVERIFY(desktop);
    m_form->Load(QString());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    const qreal onLaptop = m_form->scale();
    QVERIFY(onLaptop < 1);

    m_form->move(desktop->geometry().topLeft() + QPoint(200, 100));
    // The screen change arrives through the event loop, so the QTRY macros keep processing events
    // until the values match or time runs out.
    QTRY_COMPARE(m_form->windowHandle()->screen(), desktop);
    QTRY_COMPARE(m_form->scale(), 1.0);
    QCOMPARE(m_form->size(), kClient);
    QCOMPARE(m_form->findChild<QPushButton*>(u"cmdClose"_s)->geometry(), QRect(776, 656, 73, 25));
    // Where the user put it: no jump back to the middle.
    QCOMPARE(m_form->pos(), desktop->geometry().topLeft() + QPoint(200, 100));

    m_form->move(QPoint(0, 0));
    QTRY_COMPARE(m_form->windowHandle()->screen(), laptop);
    // The scale must return to its first value, so a round trip between screens may not accumulate
    // any shrinking.
    QTRY_COMPARE(m_form->scale(), onLaptop);
    verifyInside(*laptop);
}

void TestScreenFit::moveTo(const QScreen& screen) {
    m_form->move(screen.geometry().topLeft() + QPoint(10, 10));
    QTRY_COMPARE(m_form->windowHandle()->screen(), &screen);
    QTRY_COMPARE(m_form->size(), scaledRect(kClientArea.pixels(), m_form->scale()).size());
}

namespace {

// The up and down arrows of a vertical scroll bar, as its style places them.
std::pair<QRect, QRect> scrollArrows(const QScrollBar& bar) {
    // The option is filled by hand because QScrollBar's own initStyleOption is protected. initFrom
    // copies only general widget state, so orientation, range and position have to be added for
    // the style to place the arrows.
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.subControls = QStyle::SC_All;
    const QStyle* style = bar.style();
    return {
        style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, &bar),
        style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, &bar)};
}

} // namespace

void TestScreenFit::styleAtScale_data() {
    QTest::addColumn<QString>("screen");
    // The strings must equal the names in the screens file, or screenNamed returns null and the
    // row fails.
    QTest::addRow("1366x768 at 125 %%") << u"3 laptop at 125 %"_s;
    QTest::addRow("1366x768 at 150 %%") << u"1 laptop"_s;
    QTest::addRow("1366x768 at 200 %%") << u"4 laptop at 200 %"_s;
    QTest::addRow("1024x600 at 100 %%") << u"5 netbook"_s;
}

// Drawn smaller, the window keeps its proportions: the style's scroll bars and frames
// shrink with the rest, so that 備考 shows its share of lines and its scroll bar both its
// arrows, and a drop-down's text keeps its height. At scale 1 the style is the plain one.
void TestScreenFit::styleAtScale() {
    QFETCH(QString, screen);
    QScreen* desktop = screenNamed(u"2 desktop"_s);
    QScreen* small = screenNamed(screen);
    QVERIFY(desktop && small);
    m_form->Load(QString());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    auto* biko = qobject_cast<QPlainTextEdit*>(m_form->fieldWidget(txtMain(13)));
    auto* image = qobject_cast<QComboBox*>(m_form->fieldWidget(cboMain(1)));
    QVERIFY(biko && image);

    // The desktop comes first to record the unscaled heights, which are the yardstick for the
    // small screen.
    moveTo(*desktop);
    QCOMPARE(m_form->scale(), 1.0);
    // Compares pointers: at scale 1 the widgets must use the application's style object itself,
    // not another one that merely looks the same.
    for (const QWidget* w : m_form->findChildren<QWidget*>())
        QVERIFY2(w->style() == QApplication::style(), qPrintable(w->objectName()));
    const int plainHeight = biko->viewport()->height();
    const int plainText = image->lineEdit()->height();

    moveTo(*small);
    const qreal k = m_form->scale();
    QVERIFY2(k < 1, qPrintable(QString::number(k)));
    // Two pixels of slack cover rounding to whole pixels. The viewport excludes the frame, so a
    // frame that failed to shrink would show up here.
    QVERIFY2(
        std::abs(biko->viewport()->height() - k * plainHeight) <= 2,
        qPrintable(u"備考 %1 px high at scale %2, %3 at scale 1"_s.arg(biko->viewport()->height())
                       .arg(k)
                       .arg(plainHeight)));
    // Both arrows must have some area and the upper must end before the lower begins, which fails
    // when the bar is too short for them.
    const auto [up, down] = scrollArrows(*biko->verticalScrollBar());
    QVERIFY2(!up.isEmpty() && !down.isEmpty() && up.bottom() < down.top(),
             qPrintable(u"arrows %1..%2 and %3..%4"_s.arg(up.top())
                            .arg(up.bottom())
                            .arg(down.top())
                            .arg(down.bottom())));
    QVERIFY2(std::abs(image->lineEdit()->height() - k * plainText) <= 2,
             qPrintable(u"the image's text %1 px high at scale %2, %3 at scale 1"_s
                            .arg(image->lineEdit()->height())
                            .arg(k)
                            .arg(plainText)));
    // Keeping the proportion is not enough: the text field must also hold a full line of its font,
    // or letters would be clipped.
    QVERIFY(image->lineEdit()->height() >= image->lineEdit()->fontMetrics().height());
}

// Fusion draws a line one pixel wide between a drop-down's text and its arrow. At 150 %
// a scaled drop-down's arrow can begin at half a device pixel, where the line was lost.
void TestScreenFit::dropDownLines() {
    if (QApplication::style()->name() != u"fusion"_s)
        QSKIP("only Fusion draws the line");
    m_form->Load(QString());
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(m_form->scale() < 1);
    for (int i = 0; i < kChoiceFieldCount; ++i) {
        auto* combo = qobject_cast<QComboBox*>(m_form->fieldWidget(cboMain(i)));
        // The grabbed picture is measured in device pixels, widget geometry in device-independent
        // ones, so coordinates are multiplied by the ratio. At 1.5, a text edge at 100 is column
        // 150.
        const QImage picture = combo->grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        QVERIFY(ratio > 1);
        // The edge between the text, where the picture is the field's colour, and the arrow.
        const int y = static_cast<int>(combo->height() * ratio / 4);
        const int text = static_cast<int>(combo->lineEdit()->geometry().right() * ratio);
        const QColor base = picture.pixelColor(text, y);
        int darkest = 255;
        // Scans from the last text column over four device-independent pixels, six columns at 1.5,
        // and stops at the picture's edge.
        for (int x = text; x < picture.width() && x < text + static_cast<int>(4 * ratio); ++x)
            darkest = std::min(darkest, qGray(picture.pixel(x, y)));
        // The line must be more than 30 grey levels darker than the field: on a white field of
        // 255, below 225. Without a line, the darkest pixel stays close to the field's own colour.
        QVERIFY2(darkest < qGray(base.rgb()) - 30,
                 qPrintable(u"no line after the text of cboMain(%1), %2 px wide"_s.arg(i).arg(
                     combo->width())));
    }
}

// Creates the QApplication that the widgets and screens need. The include after it is required
// because a Q_OBJECT class defined in a .cpp file needs its generated moc code compiled in the
// same file.
QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
