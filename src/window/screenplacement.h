#pragma once

#include <QList>
#include <QMargins>
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <functional>

class QScreen;
class QWidget;

// Where the window goes on its screen, and when it is fitted again. The decisions are
// plain functions of plain data; ScreenPlacement applies them to a real window. The
// arithmetic of the fit itself is screenfit's.

namespace nuberan::window {

// What makes the window fitted again.
enum class PlacementCause {
    start,          // before the first show
    frameChanged,   // the window system has (re)made the frame
    screenChanged,  // the window is on another screen now
    screenGeometry, // a new resolution, panel or scale setting of its screen
};

enum class Placement { centre, keepInside, stay };

// Centred until the user has moved the window, kept inside the screen afterwards; while
// the user moves it to another screen it stays where it is, perhaps being dragged across.
Placement placementAfter(PlacementCause cause, bool userMoved);

// A window manager keeps the client where it was asked to be, or puts the frame there
// (the client then lies `frameOffset` further): either is our own move. Anything else is
// the user's.
bool isOwnPosition(QPoint clientAt, const QList<QPoint>& ownPositions, QPoint frameOffset);

// The client positions this window has asked for, and whether the user has moved it.
class MoveJudge {
public:
    void asked(QPoint client);
    // The window's client arrived at `clientAt`; the frame's top-left is `frameOffset`
    // before it. Once the user has moved the window, it stays theirs.
    void moved(QPoint clientAt, QPoint frameOffset);
    bool userMoved() const { return m_userMoved; }

private:
    QList<QPoint> m_ownPositions; // a move anywhere else is the user's
    bool m_userMoved = false;
};

// Fits the top-level `window` to its screen and places it there. The frame comes
// whenever the window system has made it (on X11 after mapping, and on a busy machine
// even after the first exposure), so every change of its margins fits the window again.
// The scale is decided here and applied by `applyScale`, which must give the window the
// client size of `client` at that scale.
class ScreenPlacement final : public QObject {
    Q_OBJECT

public:
    ScreenPlacement(QWidget& window, QSize client, std::function<void(qreal)> applyScale);
    ~ScreenPlacement() override;

    // Before the first show: makes the native window, watches its frame and its screen,
    // and centres it. Once; a second call only centres again.
    void start();
    // The scale the layout is drawn at: 1 unless the screen is too small for it.
    qreal scale() const { return m_scale; }

private:
    void fit(PlacementCause cause);
    void watchScreen(QScreen* screen);
    void frameMayHaveChanged();
    void windowMoved(QPoint clientAt);
    QMargins windowFrame() const;
    void placeFrame(QPoint frameTopLeft, const QMargins& frame);

    QWidget& m_window;
    QSize m_client;
    std::function<void(qreal)> m_applyScale;
    qreal m_scale = 1;
    QMargins m_fittedFrame;
    MoveJudge m_moves;
    bool m_watching = false;
    QList<QMetaObject::Connection> m_screenConnections;
};

} // namespace nuberan::window
