/*
 * Works out the size and place of a window so that its frame fits the screen. fitWindow takes the
 * steps in order: a scale from the room left inside the frame, the client size at that scale, then
 * a centred position pushed back into the usable area. No state is kept between calls.
 */
#include "window/screenfit.h"

#include <algorithm>
#include <cmath>

namespace nuberan::window {

namespace {

// Some window systems report no available area before their panels are known.
QRect usableArea(const QRect& screen, const QRect& available) {
    return available.isEmpty() ? screen : available;
}

int scaled(int edge, qreal scale) {
    return static_cast<int>(std::lround(edge * scale));
}

} // namespace

// A negative margin left as it is would add room in layoutScale and shrink the outer size in
// fitWindow.
QMargins drawnFrame(const QMargins& frame) {
    return {std::max(frame.left(), 0), std::max(frame.top(), 0), std::max(frame.right(), 0),
            std::max(frame.bottom(), 0)};
}

qreal layoutScale(const ScreenArea& screen, const QMargins& reported, const QSize& client) {
    const QMargins frame = drawnFrame(reported);
    // Keeps the divisions below from dividing by zero.
    if (client.isEmpty())
        return 1;
    const QRect area = usableArea(screen.geometry, screen.available);
    const int roomWidth = area.width() - frame.left() - frame.right();
    const int roomHeight = area.height() - frame.top() - frame.bottom();
    // The tighter direction decides: a 1000 x 800 client in a room of 800 x 760 gives min(1, 0.8,
    // 0.95) = 0.8. A frame larger than the area makes this negative, which the lower bound
    // catches.
    const qreal fit = std::min(
        {qreal(1), qreal(roomWidth) / client.width(), qreal(roomHeight) / client.height()});
    const qreal ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1;
    // At a ratio of 2 the bound is 0.25; below 0.5 the cap holds it at 1.
    const qreal smallest = std::min(qreal(1), kSmallestDeviceScale / ratio);
    return std::max(fit, smallest);
}

QRect scaledRect(const QRect& rect, qreal scale) {
    if (scale == 1)
        return rect;
    const int left = scaled(rect.x(), scale);
    const int top = scaled(rect.y(), scale);
    // One past the last pixel, where a touching neighbour starts. At 0.5, spans 3 to 6 and 6 to 9
    // become 2 to 3 and 3 to 5: widths differ, but no gap opens.
    const int right = scaled(rect.x() + rect.width(), scale);
    const int bottom = scaled(rect.y() + rect.height(), scale);
    return {left, top, right - left, bottom - top};
}

QPoint startPosition(const QRect& screen, const QRect& available, const QSize& outer) {
    // Single precision, as the layout's arithmetic has always been done.
    const float left = (static_cast<float>(screen.width()) - static_cast<float>(outer.width())) / 2;
    const float top =
        (static_cast<float>(screen.height()) - static_cast<float>(outer.height())) / 2;
    // A window larger than the screen gives negative offsets, which floor still rounds down (-50.5
    // to -51) where a bare cast would round up.
    const QPoint centred(screen.x() + static_cast<int>(std::floor(left)),
                         screen.y() + static_cast<int>(std::floor(top)));
    return keptInside(usableArea(screen, available), QRect(centred, outer));
}

QPoint keptInside(const QRect& available, const QRect& frame) {
    if (available.isEmpty())
        return frame.topLeft();
    QPoint pos = frame.topLeft();
    // Right and bottom first: where the frame is too large, left and top win.
    pos.setX(std::min(pos.x(), available.x() + available.width() - frame.width()));
    pos.setY(std::min(pos.y(), available.y() + available.height() - frame.height()));
    pos.setX(std::max(pos.x(), available.x()));
    pos.setY(std::max(pos.y(), available.y()));
    return pos;
}

WindowFit fitWindow(const ScreenArea& screen, const QMargins& frame, const QSize& client) {
    WindowFit fit;
    fit.scale = layoutScale(screen, frame, client);
    fit.client = scaledRect(QRect(QPoint(), client), fit.scale).size();
    // Needs the client already scaled; the frame is added unscaled.
    fit.position =
        startPosition(screen.geometry, screen.available, fit.client.grownBy(drawnFrame(frame)));
    return fit;
}

} // namespace nuberan::window
