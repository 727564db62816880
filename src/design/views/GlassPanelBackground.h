#pragma once

#include <QWidget>

#include <optional>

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_cornerRadius;
    std::optional<double> m_tint;
};

}  // namespace dravik
