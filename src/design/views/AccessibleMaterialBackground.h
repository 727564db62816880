#pragma once

#include <QWidget>

#include "design/BackgroundLooks.h"

class QPainter;

namespace dravik {

// A rectangle of material, opaque `surface` under reduce transparency.
class AccessibleMaterialBackground : public QWidget {
    Q_OBJECT
public:
    explicit AccessibleMaterialBackground(Material material = Material::regular, QWidget* parent = nullptr);
    static void paint(QPainter& painter, const QRectF& rect, Material material);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Material m_material;
};

}  // namespace dravik
