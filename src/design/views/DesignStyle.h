#pragma once

#include <QProxyStyle>

namespace dravik {

// Fusion with the design's own check boxes: Fusion outlines a box in a
// darker shade of the window colour, which on a dark page is all but
// invisible. The box is drawn from the palette tokens instead, in both
// appearances: an outline in the secondary text colour when off, filled
// with the deep accent and a white mark when on or mixed.
class DesignStyle : public QProxyStyle {
    Q_OBJECT
public:
    DesignStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace dravik
