#pragma once

#include <QProxyStyle>

namespace nuberan::window {

// The application's style with its measures taken at the layout's scale, for a window
// drawn smaller than its own size: scroll bars, their arrows, frames and a drop-down's
// arrow shrink with the controls, so that a field keeps its share of text. Only for a
// scale below 1: at 1 the plain style keeps every pixel where it was.
class ScaledStyle final : public QProxyStyle {
    Q_OBJECT

public:
    explicit ScaledStyle(qreal scale);

    qreal scale() const { return m_scale; }
    // A measure of the plain style at the scale: never 0 where the plain one is not.
    int scaled(int value) const;

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget = nullptr) const override;

private:
    qreal m_scale;
};

} // namespace nuberan::window
