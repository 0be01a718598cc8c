#include "window/screenplacement.h"

#include "platform/platform.h"
#include "window/screenfit.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <utility>

namespace nuberan::window {

Placement placementAfter(PlacementCause cause, bool userMoved) {
    switch (cause) {
    case PlacementCause::start:
        return Placement::centre;
    case PlacementCause::screenChanged:
        return userMoved ? Placement::stay : Placement::centre;
    case PlacementCause::frameChanged:
    case PlacementCause::screenGeometry:
        break;
    }
    return userMoved ? Placement::keepInside : Placement::centre;
}

bool isOwnPosition(QPoint clientAt, const QList<QPoint>& ownPositions, QPoint frameOffset) {
    for (const QPoint& own : ownPositions) {
        // A pixel either way: positions pass through device pixels and back.
        if ((clientAt - own).manhattanLength() <= 2 ||
            (clientAt - frameOffset - own).manhattanLength() <= 2)
            return true;
    }
    return false;
}

void MoveJudge::asked(QPoint client) {
    if (!m_ownPositions.contains(client))
        m_ownPositions.append(client);
}

void MoveJudge::moved(QPoint clientAt, QPoint frameOffset) {
    if (!m_userMoved && !isOwnPosition(clientAt, m_ownPositions, frameOffset))
        m_userMoved = true;
}

namespace {

// Watches the native window for what may change its frame. The frame's margins are
// read again, once the event has been handled, after an exposure, a move or a resize,
// and after any event of the window system: on X11 a new frame (_NET_FRAME_EXTENTS)
// reaches Qt as a property change that no Qt event follows. Checks are queued and run
// one at a time; a move is reported at once, to tell the user's moves from ours.
class FrameWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    FrameWatch(QObject* parent, std::function<void()> check, std::function<void()> moved)
        : QObject(parent)
        , m_check(std::move(check))
        , m_moved(std::move(moved)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~FrameWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
            m_moved();
            queueCheck();
            break;
        case QEvent::Expose:
        case QEvent::Resize:
            queueCheck();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

    bool nativeEventFilter(const QByteArray&, void*, qintptr*) override {
        queueCheck();
        return false;
    }

private:
    void queueCheck() {
        if (m_queued)
            return;
        m_queued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_queued = false;
                m_check();
            },
            Qt::QueuedConnection);
    }

    std::function<void()> m_check;
    std::function<void()> m_moved;
    bool m_queued = false;
};

} // namespace

ScreenPlacement::ScreenPlacement(QWidget& window, QSize client,
                                 std::function<void(qreal)> applyScale)
    : m_window(window)
    , m_client(client)
    , m_applyScale(std::move(applyScale)) {}

ScreenPlacement::~ScreenPlacement() = default;

void ScreenPlacement::start() {
    // The frame is known only once the native window exists (on Windows at once; on
    // X11 once the window manager has framed it): each change of it fits again.
    m_window.winId();
    if (QWindow* handle = m_window.windowHandle(); handle && !m_watching) {
        m_watching = true;
        handle->installEventFilter(new FrameWatch(
            this, [this] { frameMayHaveChanged(); },
            [this, handle] { windowMoved(handle->position()); }));
        connect(handle, &QWindow::screenChanged, this, [this](QScreen* screen) {
            // A move to another screen may tell the window before its move event does.
            windowMoved(m_window.geometry().topLeft());
            watchScreen(screen);
            fit(PlacementCause::screenChanged);
        });
        watchScreen(handle->screen());
    }
    fit(PlacementCause::start);
}

// The frame as the window system draws it. Where it tells us in device pixels, in the
// window's own pixels, rounded up so that all of it fits; at a fractional ratio Qt
// rounds the client's place and size to whole device pixels, each by up to half a
// pixel, so each side counts half a pixel more.
QMargins ScreenPlacement::windowFrame() const {
    const QWindow* handle = m_window.windowHandle();
    if (!handle)
        return {};
    const std::optional<QMargins> visible = platform::visibleFrameMargins(handle->winId());
    if (!visible)
        return handle->frameMargins();
    const qreal ratio = handle->devicePixelRatio();
    const qreal rounding = ratio == std::floor(ratio) ? 0 : 0.5;
    const auto up = [ratio, rounding](int pixels) {
        return static_cast<int>(std::ceil((std::max(pixels, 0) + rounding) / ratio - 1e-6));
    };
    return {up(visible->left()), up(visible->top()), up(visible->right()), up(visible->bottom())};
}

void ScreenPlacement::fit(PlacementCause cause) {
    QWindow* handle = m_window.windowHandle();
    const QScreen* screen = handle ? handle->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QMargins frame = windowFrame();
    const ScreenArea area{screen->geometry(), screen->availableGeometry(),
                          screen->devicePixelRatio()};
    const WindowFit fitted = fitWindow(area, frame, m_client);
    if (fitted.scale != m_scale) {
        m_scale = fitted.scale;
        m_applyScale(fitted.scale);
    }
    m_fittedFrame = frame;
    const QMargins drawn = drawnFrame(frame);
    switch (placementAfter(cause, m_moves.userMoved())) {
    case Placement::centre:
        placeFrame(fitted.position, frame);
        break;
    case Placement::keepInside: {
        const QRect outer = m_window.geometry().marginsAdded(drawn);
        placeFrame(keptInside(area.available, outer), frame);
        break;
    }
    case Placement::stay: // the user is moving it, perhaps dragging it across
        break;
    }
}

// The client's place from the frame's by the margins the fit used, not by the widget's
// own idea of its frame, which Qt learns later than the window does.
void ScreenPlacement::placeFrame(QPoint frameTopLeft, const QMargins& frame) {
    const QMargins drawn = drawnFrame(frame);
    const QPoint client = frameTopLeft + QPoint(drawn.left(), drawn.top());
    m_moves.asked(client);
    m_window.setGeometry(QRect(client, m_window.size()));
}

void ScreenPlacement::watchScreen(QScreen* screen) {
    for (const QMetaObject::Connection& c : std::as_const(m_screenConnections))
        disconnect(c);
    m_screenConnections.clear();
    if (!screen)
        return;
    // A new resolution, panel or scale setting of the screen the window is on.
    const auto refit = [this] { fit(PlacementCause::screenGeometry); };
    m_screenConnections = {
        connect(screen, &QScreen::geometryChanged, this, refit),
        connect(screen, &QScreen::availableGeometryChanged, this, refit),
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, refit),
    };
}

void ScreenPlacement::frameMayHaveChanged() {
    if (windowFrame() != m_fittedFrame)
        fit(PlacementCause::frameChanged);
}

void ScreenPlacement::windowMoved(QPoint clientAt) {
    if (m_moves.userMoved())
        return; // the frame need not be asked for again
    const QMargins drawn = drawnFrame(windowFrame());
    m_moves.moved(clientAt, QPoint(drawn.left(), drawn.top()));
}

} // namespace nuberan::window
