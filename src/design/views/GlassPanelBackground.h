#pragma once

#include <QPixmap>
#include <QWidget>

#include <optional>

#include "design/BackgroundLooks.h"

class QPainter;

namespace dravik {

// The translucent panel behind cards.
class GlassPanelBackground : public QWidget {
    Q_OBJECT
public:
    explicit GlassPanelBackground(double cornerRadius, std::optional<double> tint = std::nullopt,
                                  QWidget* parent = nullptr);
    static void paint(QPainter& painter, const QRectF& rect, double cornerRadius,
                      std::optional<double> tint = std::nullopt);

    // The panel of one widget, rasterised once per size and look and blitted
    // at each paint: a large translucent curve costs a fill per row (which
    // Qt's raster engine spreads over worker threads) at every repaint.
    class Cached {
    public:
        void paint(QPainter& painter, const QRect& rect, double cornerRadius, std::optional<double> tint = std::nullopt);

    private:
        QSize m_size;
        qreal m_devicePixelRatio = 0;
        double m_cornerRadius = 0;
        GlassPanelLook m_look;
        QPixmap m_pixmap;
    };

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_cornerRadius;
    std::optional<double> m_tint;
    Cached m_cached;
};

}  // namespace dravik
