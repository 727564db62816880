#include "design/views/DravikMenuBarIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <map>
#include <optional>

#include "design/TXColor.h"
#include "design/views/DesignContext.h"
#include "platform/TrayColors.h"

namespace dravik::DravikMenuBarIcon {
namespace {

constexpr double canvasHeight = 18;

QIcon cached(MenuBarImage image, Appearance appearance) {
    static std::map<std::pair<MenuBarImage, Appearance>, QIcon> icons;
    auto it = icons.find({image, appearance});
    if (it == icons.end()) {
        QIcon icon;
        for (qreal dpr : {1.0, 2.0, 3.0}) icon.addPixmap(QPixmap::fromImage(render(image, appearance, dpr)));
        it = icons.emplace(std::pair{image, appearance}, icon).first;
    }
    return it->second;
}

}  // namespace

Appearance panelAppearance() {
    // Read once per change of the desktop's appearance: the menu-bar item
    // asks on every model change, and the read is a round trip to X.
    static std::optional<std::optional<Rgba>> tray;
    static const bool watching = [] {
        QObject::connect(&DesignContext::shared(), &DesignContext::changed, [] { tray.reset(); });
        return true;
    }();
    (void)watching;
    if (!tray) {
        tray.emplace();
        if (const auto rgb = TrayColors::foreground()) *tray = Rgba{(*rgb)[0], (*rgb)[1], (*rgb)[2], 1};
    }
    return trayPanelAppearance(*tray, DesignContext::shared().desktopAppearance());
}

void drawMark(QPainter& painter, const QColor& ring, const QColor& dot, double dotScale) {
    const MenuBarMarkGeometry g = MenuBarMarkGeometry::withDotScale(dotScale);
    // The geometry is unflipped (y up); flip each y into the top-left canvas.
    // Counter-clockwise stays counter-clockwise on screen, which is the
    // direction of a positive Qt sweep.
    const auto flip = [](Point p) { return QPointF(p.x, canvasHeight - p.y); };
    const QPointF centre = flip(g.ringCentre);
    const QRectF circle(centre.x() - g.ringRadius, centre.y() - g.ringRadius, 2 * g.ringRadius, 2 * g.ringRadius);
    QPainterPath arc;
    arc.arcMoveTo(circle, g.startDegrees);
    arc.arcTo(circle, g.startDegrees, g.endDegrees - g.startDegrees);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(arc, QPen(ring, g.lineWidth, Qt::SolidLine, Qt::RoundCap));
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(flip(g.dotCentre), g.dotRadius, g.dotRadius);
    painter.restore();
}

QImage render(MenuBarImage image, Appearance appearance, qreal dpr) {
    const MenuBarImageSpec spec = menuBarImageSpec(image);
    QImage out(static_cast<int>(std::lround(spec.canvas.width * dpr)),
               static_cast<int>(std::lround(spec.canvas.height * dpr)), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    out.setDevicePixelRatio(dpr);
    // Both rings are the label colour; only the attention dot keeps its red.
    const QColor ring = DesignContext::toQColor(resolve(SystemColor::label, appearance));
    const QColor dot = spec.isTemplate ? ring : DesignContext::toQColor(resolve(SystemColor::red, appearance));
    QPainter painter(&out);
    drawMark(painter, ring, dot, spec.dotScale);
    painter.end();
    out.setText(QStringLiteral("Description"), QString::fromStdString(spec.description));
    return out;
}

QIcon image(Appearance appearance) { return cached(MenuBarImage::normal, appearance); }
QIcon attention(Appearance appearance) { return cached(MenuBarImage::attention, appearance); }

}  // namespace dravik::DravikMenuBarIcon
