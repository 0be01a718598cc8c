// When the window is placed again and where, on plain data; then ScreenPlacement over a
// plain widget on the offscreen screens of data/screens/laptop-and-desktop.json (a
// 1366×768 laptop at 150 %, the primary one, a 1920×1080 desktop at 100 % beside it, ...),
// whose windows have a frame of 2 device pixels on every side.
#include "window/screenfit.h"
#include "window/screenplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>

using namespace nuberan::window;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(nuberan::window::PlacementCause)
Q_DECLARE_METATYPE(nuberan::window::Placement)

namespace {

const QSize kClient(873, 692); // the layout at scale 1

QScreen* screenNamed(const QString& name) {
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == name)
            return s;
    }
    return nullptr;
}

// Counts the moves the window system tells the window of.
class MoveCount final : public QObject {
public:
    explicit MoveCount(QWindow* window) { window->installEventFilter(this); }
    int moves = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move)
            ++moves;
        return false;
    }
};

QString describe(const QRect& r) {
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestScreenPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ownPosition_data();
    void ownPosition();
    void userMoveStays();
    void placement_data();
    void placement();

    void init();
    void cleanup();
    void start_data();
    void start();
    void keptInsideAfterUserMove_data();
    void keptInsideAfterUserMove();
    void draggedToSmallScreen();
    void screenGoneCentresAgain();

private:
    // A window that the placement drives as Form1 does: the callback gives it the size
    // of the layout at the new scale.
    void makeWindow(QScreen* screen);
    // The frame inside the screen's available area, as far from its left as from its right.
    void verifyCentred(const QScreen& screen);

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ScreenPlacement> m_placement;
    QList<qreal> m_scales; // every scale the placement applied, in order
};

// Asked for (100, 200); the frame's top-left lies (3, 26) before the client.
void TestScreenPlacement::ownPosition_data() {
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QPoint>("frameOffset");
    QTest::addColumn<bool>("own");

    const QPoint windows(3, 26);
    QTest::addRow("the client where asked") << QPoint(100, 200) << windows << true;
    QTest::addRow("client 1 px right") << QPoint(101, 200) << windows << true;
    QTest::addRow("client 1 px up") << QPoint(100, 199) << windows << true;
    QTest::addRow("client 1 px left and down") << QPoint(99, 201) << windows << true;
    QTest::addRow("client 2 px left") << QPoint(98, 200) << windows << true;
    QTest::addRow("client 2 px down") << QPoint(100, 202) << windows << true;
    QTest::addRow("client 2 px right, 1 down") << QPoint(102, 201) << windows << false;
    QTest::addRow("client 3 px right") << QPoint(103, 200) << windows << false;
    QTest::addRow("client 3 px up") << QPoint(100, 197) << windows << false;
    // The window manager put the frame where the client was asked to be.
    QTest::addRow("the frame where asked") << QPoint(103, 226) << windows << true;
    QTest::addRow("frame 1 px left") << QPoint(102, 226) << windows << true;
    QTest::addRow("frame 1 px right and up") << QPoint(104, 225) << windows << true;
    QTest::addRow("frame 2 px up") << QPoint(103, 224) << windows << true;
    QTest::addRow("frame 2 px left, 1 up") << QPoint(101, 225) << windows << false;
    QTest::addRow("frame 3 px down") << QPoint(103, 229) << windows << false;
    QTest::addRow("frame offset the other way") << QPoint(97, 174) << windows << false;
    QTest::addRow("no frame: only the client counts") << QPoint(103, 226) << QPoint() << false;
    QTest::addRow("the other position asked for") << QPoint(400, 51) << windows << true;
    QTest::addRow("between the two") << QPoint(250, 125) << windows << false;
}

void TestScreenPlacement::ownPosition() {
    QFETCH(QPoint, at);
    QFETCH(QPoint, frameOffset);
    QFETCH(bool, own);
    const QList<QPoint> asked{QPoint(100, 200), QPoint(400, 50)};
    QCOMPARE(isOwnPosition(at, asked, frameOffset), own);
    MoveJudge judge;
    for (const QPoint& p : asked)
        judge.asked(p);
    judge.moved(at, frameOffset);
    QCOMPARE(judge.userMoved(), !own);
}

// Once the user has moved the window, a later move, even to a place asked for, leaves it
// theirs; and before anything is asked for, every move is the user's.
void TestScreenPlacement::userMoveStays() {
    MoveJudge judge;
    judge.asked(QPoint(10, 10));
    judge.moved(QPoint(10, 10), QPoint(1, 15));
    QVERIFY(!judge.userMoved());
    judge.moved(QPoint(300, 10), QPoint(1, 15));
    QVERIFY(judge.userMoved());
    judge.moved(QPoint(10, 10), QPoint(1, 15));
    judge.asked(QPoint(20, 20));
    judge.moved(QPoint(20, 20), QPoint(1, 15));
    QVERIFY(judge.userMoved());

    MoveJudge fresh;
    fresh.moved(QPoint(0, 0), QPoint());
    QVERIFY(fresh.userMoved());
}

void TestScreenPlacement::placement_data() {
    QTest::addColumn<PlacementCause>("cause");
    QTest::addColumn<bool>("userMoved");
    QTest::addColumn<Placement>("expected");

    QTest::addRow("start") << PlacementCause::start << false << Placement::centre;
    QTest::addRow("start, even after a move") << PlacementCause::start << true << Placement::centre;
    QTest::addRow("new frame") << PlacementCause::frameChanged << false << Placement::centre;
    QTest::addRow("new frame after a user move")
        << PlacementCause::frameChanged << true << Placement::keepInside;
    QTest::addRow("other screen") << PlacementCause::screenChanged << false << Placement::centre;
    QTest::addRow("other screen after a user move: being dragged")
        << PlacementCause::screenChanged << true << Placement::stay;
    QTest::addRow("screen's new geometry")
        << PlacementCause::screenGeometry << false << Placement::centre;
    QTest::addRow("screen's new geometry after a user move")
        << PlacementCause::screenGeometry << true << Placement::keepInside;
}

void TestScreenPlacement::placement() {
    QFETCH(PlacementCause, cause);
    QFETCH(bool, userMoved);
    QFETCH(Placement, expected);
    QCOMPARE(placementAfter(cause, userMoved), expected);
}

void TestScreenPlacement::init() {
    m_scales.clear();
}

void TestScreenPlacement::cleanup() {
    m_placement.reset();
    m_window.reset();
}

void TestScreenPlacement::makeWindow(QScreen* screen) {
    m_window = std::make_unique<QWidget>();
    m_window->setFixedSize(kClient);
    m_window->setScreen(screen);
    m_window->move(screen->geometry().topLeft());
    m_placement = std::make_unique<ScreenPlacement>(*m_window, kClient, [this](qreal scale) {
        m_scales.append(scale);
        m_window->setFixedSize(scaledRect(QRect(QPoint(), kClient), scale).size());
    });
}

void TestScreenPlacement::verifyCentred(const QScreen& screen) {
    const QRect area = screen.availableGeometry();
    const QRect frame = m_window->frameGeometry();
    QVERIFY2(area.contains(frame), qPrintable(describe(frame)));
    QVERIFY2(std::abs((frame.left() - area.left()) - (area.right() - frame.right())) <= 1,
             qPrintable(describe(frame)));
}

void TestScreenPlacement::start_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("smaller"); // drawn smaller, as high as the screen with its frame

    QTest::addRow("1920x1080 at 100 %%") << u"2 desktop"_s << false;
    QTest::addRow("1366x768 at 150 %%") << u"1 laptop"_s << true;
    QTest::addRow("1366x768 at 200 %%") << u"4 laptop at 200 %"_s << true;
    QTest::addRow("1024x600 at 100 %%") << u"5 netbook"_s << true;
}

// Centred on its screen, the frame inside; the scale applied once where it is not 1.
void TestScreenPlacement::start() {
    QFETCH(QString, screen);
    QFETCH(bool, smaller);
    QScreen* s = screenNamed(screen);
    QVERIFY(s);
    makeWindow(s);
    m_placement->start();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->windowHandle()->screen(), s);

    verifyCentred(*s);
    const QRect area = s->availableGeometry();
    const QRect frame = m_window->frameGeometry();
    QVERIFY2(std::abs((frame.top() - area.top()) - (area.bottom() - frame.bottom())) <= 1,
             qPrintable(describe(frame)));
    if (!smaller) {
        QVERIFY(m_scales.isEmpty());
        QCOMPARE(m_placement->scale(), 1.0);
        QCOMPARE(m_window->size(), kClient);
        return;
    }
    QCOMPARE(m_scales.size(), 1);
    QCOMPARE(m_placement->scale(), m_scales.front());
    QVERIFY2(m_scales.front() < 1, qPrintable(QString::number(m_scales.front())));
    QCOMPARE(frame.height(), area.height());
    // Its own queued checks of the frame find nothing new.
    QCoreApplication::processEvents();
    QCOMPARE(m_scales.size(), 1);
}

// Where the user moves the frame on the desktop, from the screen's top-left; and where
// it is after the screen reports a new geometry, which the offscreen platform cannot
// change: the screen's signal stands in for it.
void TestScreenPlacement::keptInsideAfterUserMove_data() {
    QTest::addColumn<QPoint>("moveTo");
    QTest::addColumn<QPoint>("expected");

    // The frame is 877 × 696; the desktop 1920 × 1080.
    QTest::addRow("inside: stays") << QPoint(300, 200) << QPoint(300, 200);
    QTest::addRow("out on the right and at the bottom")
        << QPoint(1200, 500) << QPoint(1920 - 877, 1080 - 696);
    QTest::addRow("one pixel out on the right") << QPoint(1044, 200) << QPoint(1043, 200);
}

void TestScreenPlacement::keptInsideAfterUserMove() {
    QFETCH(QPoint, moveTo);
    QFETCH(QPoint, expected);
    QScreen* desktop = screenNamed(u"2 desktop"_s);
    QVERIFY(desktop);
    makeWindow(desktop);
    m_placement->start();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const QPoint origin = desktop->geometry().topLeft();

    // Told of the move before the screen's change, as on a desktop.
    const MoveCount told(m_window->windowHandle());
    m_window->move(origin + moveTo);
    QTRY_COMPARE(told.moves, 1);
    QCOMPARE(m_window->windowHandle()->screen(), desktop);
    Q_EMIT desktop->availableGeometryChanged(desktop->availableGeometry());
    QTRY_COMPARE(m_window->frameGeometry().topLeft(), origin + expected);
    QVERIFY(m_scales.isEmpty());
}

// Dragged from the desktop onto the laptop at 150 %, the window is drawn smaller where the
// user put it; the screen may change before the window is told of the move.
void TestScreenPlacement::draggedToSmallScreen() {
    QScreen* desktop = screenNamed(u"2 desktop"_s);
    QScreen* laptop = screenNamed(u"1 laptop"_s);
    QVERIFY(desktop && laptop);
    makeWindow(desktop);
    m_placement->start();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(m_scales.isEmpty());

    m_window->move(QPoint(20, 10));
    QTRY_COMPARE(m_window->windowHandle()->screen(), laptop);
    QTRY_COMPARE(m_scales.size(), 1);
    QVERIFY(m_scales.front() < 1);
    QCOMPARE(m_placement->scale(), m_scales.front());
    QCOMPARE(m_window->size(), scaledRect(QRect(QPoint(), kClient), m_scales.front()).size());
    QCOMPARE(m_window->pos(), QPoint(20, 10));
}

// The window system hands the window to another screen (its own was unplugged) without the
// user moving it: the moves it made itself at 150 % are not the user's, so it is centred there.
void TestScreenPlacement::screenGoneCentresAgain() {
    QScreen* desktop = screenNamed(u"2 desktop"_s);
    QScreen* laptop = screenNamed(u"1 laptop"_s);
    QVERIFY(desktop && laptop);
    makeWindow(laptop);
    m_placement->start();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_scales.size(), 1);

    m_window->windowHandle()->setScreen(desktop);
    QTRY_COMPARE(m_scales.size(), 2);
    QCOMPARE(m_scales.back(), 1.0);
    QCOMPARE(m_window->windowHandle()->screen(), desktop);
    verifyCentred(*desktop);
}

QTEST_MAIN(TestScreenPlacement)
#include "tst_screenplacement.moc"
