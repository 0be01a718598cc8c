#include "window/scaledstyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOptionComplex>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace nuberan::window {

// A style of its own over the application's kind of style: QProxyStyle takes
// ownership of its base, and the application's style is the application's.
ScaledStyle::ScaledStyle(qreal scale)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
    , m_scale(scale) {}

int ScaledStyle::scaled(int value) const {
    if (value == 0)
        return 0;
    const int size = std::max(1, static_cast<int>(std::lround(std::abs(value) * m_scale)));
    return value < 0 ? -size : size;
}

int ScaledStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
    return scaled(QProxyStyle::pixelMetric(metric, option, widget));
}

// The styles give a drop-down's arrow a width of their own rather than a metric: the
// arrow and the text beside it are placed again by their distances from the drop-down's
// edges, at the scale.
QRect ScaledStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                  SubControl subControl, const QWidget* widget) const {
    const QRect plain = QProxyStyle::subControlRect(control, option, subControl, widget);
    if (control != CC_ComboBox ||
        (subControl != SC_ComboBoxArrow && subControl != SC_ComboBoxEditField))
        return plain;
    const Qt::LayoutDirection direction = option->direction;
    const QRect whole = option->rect;
    const auto leftToRight = [&](SubControl part) {
        return visualRect(direction, whole,
                          QProxyStyle::subControlRect(control, option, part, widget));
    };
    const QRect plainArrow = leftToRight(SC_ComboBoxArrow);
    const int arrowRight = whole.right() - scaled(whole.right() - plainArrow.right());
    // Fusion draws a line one pixel wide at the arrow's left edge, into a picture of the
    // drop-down, and loses it where that edge falls inside a device pixel (at 150 %, on
    // every other width): the edge goes to a whole device pixel, two pixels either way.
    const qreal ratio = widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
    const auto offPixel = [&](int width) {
        const qreal edge = (arrowRight - width + 1 - whole.left()) * ratio;
        return std::abs(edge - std::round(edge));
    };
    const int nearest = scaled(plainArrow.width());
    int arrowWidth = nearest;
    for (const int width : {nearest - 1, nearest + 1, nearest - 2, nearest + 2}) {
        if (width > 0 && offPixel(width) < offPixel(arrowWidth) - 0.01)
            arrowWidth = width;
    }
    const int arrowLeft = arrowRight - arrowWidth + 1;

    const QRect part = visualRect(direction, whole, plain);
    const int top = whole.top() + scaled(part.top() - whole.top());
    const int bottom = whole.bottom() - scaled(whole.bottom() - part.bottom());
    QRect scaledPart;
    if (subControl == SC_ComboBoxArrow) {
        scaledPart = QRect(QPoint(arrowLeft, top), QPoint(arrowRight, bottom));
    } else {
        const int gap = scaled(plainArrow.left() - part.right());
        scaledPart = QRect(QPoint(whole.left() + scaled(part.left() - whole.left()), top),
                           QPoint(arrowLeft - gap, bottom));
    }
    return visualRect(direction, whole, scaledPart);
}

} // namespace nuberan::window
