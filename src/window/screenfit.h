#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// How Form1 fits the screen it opens on. All figures are in the device-independent
// pixels Qt gives; the window system's frame does not grow or shrink with the layout.

namespace nuberan::window {

// Below half its size in device pixels the text cannot be read; on a screen that
// small the window stays at that scale and the title bar stays reachable.
inline constexpr qreal kSmallestDeviceScale = 0.5;

// What the window system reports of the screen.
struct ScreenArea {
    QRect geometry;
    QRect available; // without taskbars and panels; empty when unknown
    qreal devicePixelRatio = 1;
};

struct WindowFit {
    qreal scale = 1; // every rectangle of the layout and the font size are multiplied by it
    QSize client;    // the client area at that scale
    QPoint position; // the frame's top-left corner
};

// The frame as the fit counts it. Qt under Wine subtracts the invisible borders of
// Windows 10 from borders that Wine draws, and reports less than nothing; no frame
// is narrower than none.
QMargins drawnFrame(const QMargins& frame);

// The one scale k at which the frame (client at k plus the frame margins) fits the
// available area; 1 whenever the window fits as it is, so that it stays exact.
qreal layoutScale(const ScreenArea& screen, const QMargins& frame, const QSize& client);

// A rectangle of the layout at `scale`, edge by edge, so that controls that touch
// at scale 1 still touch.
QRect scaledRect(const QRect& rect, qreal scale);

// Where the frame's top-left corner goes when the window starts: centred on the
// screen, then moved inside the available area; where the frame is larger than
// the area, its top-left corner is the area's, so the title bar can be grabbed.
QPoint startPosition(const QRect& screen, const QRect& available, const QSize& outer);

// The frame moved the least way that keeps it inside the available area, with
// the same rule for a frame larger than the area.
QPoint keptInside(const QRect& available, const QRect& frame);

// The scale, the client size and the start position together.
WindowFit fitWindow(const ScreenArea& screen, const QMargins& frame, const QSize& client);

} // namespace nuberan::window
