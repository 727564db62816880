/*
 * Turns symbol names into drawings. sourceFor() looks a name up in the table, and paint() then
 * takes one of two ways: a plain glyph is filled as a vector path, while a theme icon or a symbol
 * with an overlay is composed in an image and tinted. Glyph indexes, outlines and SVG renderers
 * stay in function-local caches that have no lock and are never emptied, so calls must not run on
 * several threads at once.
 */
#include "design/views/SymbolIcon.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSet>
#include <QSvgRenderer>
#include <QTextLayout>

#include <cmath>
#include <memory>

#include "design/SymbolTable.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"

namespace dravik::SymbolIcon {
namespace {

// Material glyphs fill about five sixths of their em square; drawing the
// em at 1.2 × the point size gives symbols the visual size of text of that
// size.
constexpr double emPerPoint = 1.2;
// The size at which outlines are taken from the font; unitGlyph() divides it out again, so it does
// not affect the drawn size.
constexpr int unitPixels = 64;

QFont symbolFont() {
    DesignFonts::load();
    QFont font;
    font.setFamilies({DesignFonts::symbolFamily()});
    font.setPixelSize(unitPixels);
    return font;
}

// The glyph the font's ligature table gives for `name`, or 0 when the name
// does not shape to exactly one glyph of the symbol font.
quint32 glyphIndex(const QString& name) {
    static QHash<QString, quint32> cache;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd()) return *it;
    const QFont font = symbolFont();
    // Shaping the name as text applies the font's ligatures, which replace the whole word with one
    // glyph.
    QTextLayout layout(name, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    quint32 index = 0;
    const auto runs = layout.glyphRuns();
    // The family check rejects a glyph that Qt took from a substitute font, whose index would mean
    // nothing in the symbol font.
    if (runs.size() == 1 && runs[0].glyphIndexes().size() == 1 &&
        runs[0].rawFont().familyName() == DesignFonts::symbolFamily()) {
        index = runs[0].glyphIndexes()[0];
    }
    // Failures are cached as 0 too, so an unknown name is shaped only once.
    cache.insert(name, index);
    return index;
}

// The glyph's outline in a unit em square: x from 0 to 1, baseline at y = 1.
QPainterPath unitGlyph(quint32 index) {
    static QHash<quint32, QPainterPath> cache;
    const auto it = cache.constFind(index);
    if (it != cache.constEnd()) return *it;
    const QRawFont raw = QRawFont::fromFont(symbolFont());
    QPainterPath path = raw.pathForGlyph(index);
    QTransform t;
    t.scale(1.0 / unitPixels, 1.0 / unitPixels);
    // Font outlines rise from the baseline towards negative y. A point at (32, -64) scales to
    // (0.5, -1) and moves to (0.5, 0), the top of the square.
    path = t.map(path).translated(0, 1);
    cache.insert(index, path);
    return path;
}

QSvgRenderer* themeIcon(const QString& name) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        DesignFonts::load();  // also registers the icon resources
        auto renderer = std::make_shared<QSvgRenderer>(QStringLiteral(":/dravik/icons/%1.svg").arg(name));
        // An icon that does not load is stored as null, so later calls return null without trying
        // the resource again.
        it = cache.insert(name, renderer->isValid() ? renderer : nullptr);
    }
    return it->get();
}

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

void fillGlyph(QPainter& painter, const QRectF& em, quint32 index, const QColor& color) {
    QTransform t;
    t.translate(em.x(), em.y());
    t.scale(em.width(), em.height());
    painter.fillPath(t.map(unitGlyph(index)), color);
}

SymbolSource sourceFor(std::string_view symbol) {
    if (auto found = SymbolTable::find(symbol)) return *found;
    static QSet<QString> reported;
    const QString name = qstr(symbol);
    if (!reported.contains(name)) {
        reported.insert(name);
        qDebug() << "Dravik: no symbol named" << name << "- drawing the fallback";
    }
    // The result views the caller's `symbol` text without copying it, so it must not outlive that
    // text.
    return SymbolSource{symbol, SymbolSource::Kind::glyph, SymbolTable::fallbackGlyph, SymbolSource::Overlay::none, {}, 1};
}

// Composed symbols are drawn white into an image, then tinted.
QImage composed(const SymbolSource& source, double emSide, qreal dpr) {
    // At least one pixel, and rounded up: a side of 16.8 at a device ratio of 2 needs 33.6 pixels
    // and gets 34.
    const int pixels = std::max(1, static_cast<int>(std::ceil(emSide * dpr)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // From here the painter works in logical units, so the fractions of emSide below hold at every
    // device ratio.
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF em(0, 0, emSide, emSide);
    if (source.kind == SymbolSource::Kind::themeIcon) {
        if (QSvgRenderer* svg = themeIcon(qstr(source.name))) {
            const double side = emSide * 0.8;
            svg->render(&p, QRectF((emSide - side) / 2, (emSide - side) / 2, side, side));
        }
    } else {
        fillGlyph(p, em, glyphIndex(qstr(source.name)), Qt::white);
    }
    const quint32 overlay = glyphIndex(qstr(source.overlayGlyph));
    if (source.overlay == SymbolSource::Overlay::badge) {
        const QPointF centre(emSide * 0.78, emSide * 0.78);
        // Clear erases the base under the badge, leaving a transparent gap around it; the brush
        // colour has no effect. With emSide 20 the hole has radius 6 around (15.6, 15.6) and the
        // badge glyph a side of 11.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(centre, emSide * 0.3, emSide * 0.3);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const double side = emSide * 0.55;
        fillGlyph(p, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), overlay, Qt::white);
    } else if (source.overlay == SymbolSource::Overlay::centre) {
        const double side = emSide * 0.45;
        fillGlyph(p, QRectF((emSide - side) / 2, (emSide - side) / 2, side, side), overlay, Qt::white);
    }
    p.end();
    return image;
}

}  // namespace

double boxSide(double size) { return size * emPerPoint; }

void paint(QPainter& painter, const QRectF& box, std::string_view symbol, double size, const QColor& color) {
    const SymbolSource source = sourceFor(symbol);
    const double side = boxSide(size) * source.scale;
    // The table's scale grows or shrinks the symbol around the centre of the box, so it can reach
    // beyond the size boxSide() reports.
    const QRectF em(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (source.kind == SymbolSource::Kind::glyph && source.overlay == SymbolSource::Overlay::none) {
        quint32 index = glyphIndex(qstr(source.name));
        // The table may name a glyph that the font lacks; this second fallback covers that case,
        // while sourceFor() covers unknown names.
        if (index == 0) index = glyphIndex(qstr(SymbolTable::fallbackGlyph));
        fillGlyph(painter, em, index, color);
    } else {
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        painter.drawImage(em.topLeft(), DesignPainting::tinted(composed(source, side, dpr), color));
    }
    painter.restore();
}

// Checks the base and the overlay without falling back, so it can return false for a symbol that
// paint() still draws with the fallback glyph.
bool resolves(std::string_view symbol) {
    const auto source = SymbolTable::find(symbol);
    if (!source) return false;
    const bool base = source->kind == SymbolSource::Kind::glyph ? glyphIndex(qstr(source->name)) != 0
                                                                : themeIcon(qstr(source->name)) != nullptr;
    const bool overlay =
        source->overlay == SymbolSource::Overlay::none || glyphIndex(qstr(source->overlayGlyph)) != 0;
    return base && overlay;
}

}  // namespace dravik::SymbolIcon
