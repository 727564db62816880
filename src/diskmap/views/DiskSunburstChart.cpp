/*
 * Draws a disk map as rings around a centre disc and turns the pointer into hovering, a popover
 * and opening a node. Inputs, hover changes, resizes and theme changes all end in refresh(), which
 * places the disc, updates the accessible texts and the sweep, and requests a ring image. Painting
 * then stacks that image, the sweep and the lit sector; the disc is a child widget, and the
 * popover sits in a layer above it. The pointer is stored relative to the centred square and only
 * while it is on a segment, whereas the hovered id lives in a state outside the chart and can
 * change without it.
 */
#include "diskmap/views/DiskSunburstChart.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "design/Shadow.h"
#include "design/TextFit.h"
#include "design/views/AccessibleMaterialBackground.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignText.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TextCut.h"
#include "diskmap/DiskMapPalette.h"
#include "diskmap/views/SunburstSectorShape.h"

namespace dravik {
namespace {

constexpr FontSpec kPopoverName{13, FontWeight::medium};
constexpr FontSpec kPopoverSize = FontSpec{11, FontWeight::regular}.withMonospacedDigits();
constexpr FontSpec kPopoverExplanation{11, FontWeight::regular};
constexpr FontSpec kCaption{12, FontWeight::regular};

QColor qColor(const Rgba& c) { return DesignContext::toQColor(c); }
// The opacity multiplies the token's own alpha: a token at 0.5 with an opacity of 0.34 gives 0.17.
QColor token(TXColor t, double opacity = 1) {
    QColor c = DesignContext::shared().color(t);
    c.setAlphaF(static_cast<float>(c.alphaF() * opacity));
    return c;
}

// Lays `text` out in at most `maxLines` lines, line i at most `width(i)`
// wide; the last line cut at the tail. A word longer than its line breaks
// anywhere.
QStringList wrapped(const QString& text, const QFont& font, const std::function<double(int)>& width, int maxLines) {
    QStringList lines;
    // Kept so that a line can be cut again later from its first character, with the width it was
    // given.
    std::vector<std::pair<int, double>> starts;  // each line's first character and width
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width can be 0 where the disc leaves no room; at least 1 keeps the layout going.
        const double w = std::max(1.0, width(static_cast<int>(lines.size())));
        line.setLineWidth(w);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        starts.emplace_back(line.textStart(), w);
        // The last allowed line is cut from its start through all the remaining text, not just its
        // own share, so the ellipsis stands for everything that follows.
        if (lines.size() == maxLines && line.textStart() + line.textLength() < text.size()) {
            lines.back() = QFontMetricsF(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, w);
        }
    }
    layout.endLayout();
    // A last line with no room even for the ellipsis: the line above is cut
    // instead, so a cut name never looks whole.
    while (lines.size() > 1 && lines.back().isEmpty()) {
        lines.removeLast();
        starts.pop_back();
        // After the removal this is the line above. It takes in all the text from its start on,
        // including what the dropped line held.
        const auto [start, w] = starts.back();
        lines.back() = QFontMetricsF(font).elidedText(text.mid(start), Qt::ElideRight, w);
    }
    return lines;
}

// A transparent layer over the chart that paints what lies above the
// centre disc and never takes the mouse.
class PaintLayer : public QWidget {
public:
    PaintLayer(std::function<void(QPainter&)> paint, QWidget* parent) : QWidget(parent), m_paint(std::move(paint)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_paint(p);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

}  // namespace

// --- SunburstCentreButton -----------------------------------------------------------

SunburstCentreButton::SunburstCentreButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("sunburstCentre"));
    setFocusPolicy(Qt::NoFocus);
}

// refresh() calls this on each hover change, so an equal disc returns early and costs no repaint.
// It also leaves alone the accessible name that painting may have extended.
void SunburstCentreButton::setDisc(SunburstCentreDisc disc, bool dark) {
    if (disc == m_disc && dark == m_dark) return;
    m_disc = std::move(disc);
    m_dark = dark;
    setToolTip(toQt(m_disc.toolTip));
    setAccessibleName(m_disc.isAccessible ? toQt(m_disc.toolTip) : QString());
    // Without a parent the disc takes neither clicks nor hover.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_disc.isClickable);
    setEnabled(m_disc.isClickable);
    update();
}

// Limits clicks to the circle. On a disc 100 wide, the point (5, 5) is about 64 from the centre,
// beyond the radius of 50, and does not count.
bool SunburstCentreButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return std::hypot(d.x(), d.y()) <= width() / 2.0;
}

// Stacks the arrow, the size and the name as one block centred on the disc. Row heights come from
// the unshrunk fonts, so shrinking a text does not shift its neighbours. How many lines the name
// takes decides where the rows lie and so how wide each may be, which is why the fit is worked out
// in steps.
void SunburstCentreButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(rect());
    QPainterPath circle;
    circle.addEllipse(disc);
    // The clip is only for the material; it must be gone before the border is drawn.
    p.save();
    p.setClipPath(circle);
    AccessibleMaterialBackground::paint(p, disc, Material::regular);
    p.restore();
    p.setPen(QPen(m_dark ? QColor::fromRgbF(0, 0, 0, 0.48f) : QColor::fromRgbF(1, 1, 1, 0.18f), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(disc.adjusted(0.25, 0.25, -0.25, -0.25));

    // Each line is as wide as the circle (less the padding) where it
    // lies, so no text reaches past the disc's edge.
    const double pad = m_disc.padding;
    const double radius = std::max(disc.width() / 2 - pad, 0.0);
    const double centreY = disc.center().y();
    // The width at the row's edge farther from the centre, where the circle is narrower. With a
    // radius of 50 and a row from 10 to 30 below the centre, dy is 30 and the chord 2 * sqrt(2500
    // - 900) = 80. A row reaching the radius or beyond gets 0.
    const auto chord = [&](double top, double bottom) {
        const double dy = std::max(std::abs(top - centreY), std::abs(bottom - centreY));
        return dy >= radius ? 0.0 : 2 * std::sqrt(radius * radius - dy * dy);
    };
    const FontSpec sizeSpec = FontSpec{m_disc.sizeFontSize, FontWeight::semibold}.withMonospacedDigits();
    const QFont fullCaption = DesignFonts::font(kCaption);
    const double arrow = m_disc.showsArrow ? SymbolIcon::boxSide(14) : 0;
    const double arrowRoom = m_disc.showsArrow ? arrow + 3 : 0;
    const double sizeHeight = QFontMetricsF(DesignFonts::font(sizeSpec)).height();
    const double captionHeight = QFontMetricsF(fullCaption).height();
    const QString whole = toQt(m_disc.name);
    // The lines' tops for a block of `lines` name lines, centred.
    const auto blockTop = [&](int lines) { return centreY - (arrowRoom + sizeHeight + 3 + captionHeight * lines) / 2; };
    const auto nameLineWidth = [&](int lines) {
        // `lines` is captured by value because it is a parameter of the outer lambda and ends with
        // that call. The other captures are locals of paintEvent, so the function must not outlive
        // it.
        return [&, lines](int i) {
            const double top = blockTop(lines) + arrowRoom + sizeHeight + 3 + captionHeight * i;
            return chord(top, top + captionHeight);
        };
    };
    // One line, shrunk to 72 % at most, when it fits there; else two.
    QFont captionFont = fullCaption;
    int lineCount = 1;
    const TextFit nameFit =
        fitText(QFontMetricsF(fullCaption).horizontalAdvance(whole), nameLineWidth(1)(0), 0.72);
    if (nameFit.truncated) {
        lineCount = 2;
    } else {
        captionFont = DesignFonts::font(kCaption, nameFit.scale);
    }
    // This may return fewer lines than asked for, so from here on the block is measured by
    // name.size().
    QStringList name = wrapped(whole, captionFont, nameLineWidth(lineCount), lineCount);
    const double sizeNatural = DesignText::width(toQt(m_disc.sizeText), sizeSpec);
    // A second name line pushes the figure up to where the circle is narrower. With a radius of
    // 30, a size row of 14, captions of 15 and no arrow, the room is about 51 beside one name line
    // and about 37 beside two.
    const auto sizeRoomFor = [&](const QStringList& lines) {
        const double sizeTop = blockTop(static_cast<int>(lines.size())) + arrowRoom;
        return chord(sizeTop, sizeTop + sizeHeight);
    };
    double sizeRoom = sizeRoomFor(name);
    TextFit sizeFit = fitText(sizeNatural, sizeRoom, 0.62);
    // The figure is what the disc is for: the name gives up its second line
    // (it is read out whole), then the figure shrinks further, before any of
    // its digits are cut.
    if (sizeFit.truncated && name.size() > 1) {
        // Two lines exist only when the caption was not shrunk, so the name is cut here at its
        // full size, using the width of a block with one line.
        name = wrapped(whole, captionFont, nameLineWidth(1), 1);
        sizeRoom = sizeRoomFor(name);
        sizeFit = fitText(sizeNatural, sizeRoom, 0.62);
    }
    // Only if the figure does not fit even at this smaller scale is its text elided below.
    if (sizeFit.truncated) sizeFit = fitText(sizeNatural, sizeRoom, 0.4);
    const double top = blockTop(static_cast<int>(name.size()));
    const QFontMetricsF sizeMetrics(DesignFonts::font(sizeSpec, sizeFit.scale));
    const QFontMetricsF nameMetrics(captionFont);
    double y = top;
    if (m_disc.showsArrow) {
        SymbolIcon::paint(p, QRectF(disc.center().x() - arrow / 2, y, arrow, arrow), "arrow.left", 14,
                          token(TXColor::text));
        y += arrowRoom;
    }
    QString sizeText = toQt(m_disc.sizeText);
    if (sizeFit.truncated) sizeText = DesignText::elided(sizeText, sizeSpec, sizeRoom, sizeFit.scale);
    const double sizeWidth = DesignText::width(sizeText, sizeSpec, sizeFit.scale);
    p.setPen(token(TXColor::text));
    // The smaller size stays on the line's middle.
    DesignText::draw(p, QPointF(disc.center().x() - sizeWidth / 2, y + (sizeHeight - sizeMetrics.height()) / 2 + sizeMetrics.ascent()),
                     sizeText, sizeSpec, sizeFit.scale);
    // Advances by the unshrunk height, in agreement with blockTop(); the scaled height would pull
    // the name upwards.
    y += sizeHeight + 3;
    // Spaces are left out because wrapping trims them at the breaks: "My Files" split into "My"
    // and "Files" still equals the whole, while "My Fi…" does not.
    const bool nameCut = !name.isEmpty() && QString(name.join(QString())).remove(QLatin1Char(' ')) !=
                                                QString(whole).remove(QLatin1Char(' '));
    const bool cut = m_disc.isAccessible && (sizeFit.truncated || nameCut);
    TextCut::note(this, whole, cut);
    // The disc's name says where it leads; while the folder's name is cut
    // it says that name first.
    if (m_disc.isAccessible) {
        // This `name` hides the list of lines, which the loop further down draws. It is set only
        // when it differs, since this runs at every paint.
        const QString name = cut ? whole + QStringLiteral(", ") + toQt(m_disc.toolTip) : toQt(m_disc.toolTip);
        if (accessibleName() != name) setAccessibleName(name);
    }
    p.setFont(captionFont);
    p.setPen(token(TXColor::secondary));
    for (const QString& line : name) {
        const double w = nameMetrics.horizontalAdvance(line);
        p.drawText(QPointF(disc.center().x() - w / 2, y + (captionHeight - nameMetrics.height()) / 2 + nameMetrics.ascent()),
                   line);
        y += captionHeight;
    }
}

// --- DiskSunburstChart --------------------------------------------------------------

DiskSunburstChart::DiskSunburstChart(DiskMapHoverState& hoverState, Services services, QWidget* parent)
    : QWidget(parent),
      m_hover(hoverState),
      m_services(std::move(services)),
      m_rings(m_services.pool ? *m_services.pool : WorkerPool::shared(), m_services.executor, [this] { update(); }),
      m_sweep(m_services.clock ? m_services.clock : std::shared_ptr<Clock>(&Clock::system(), [](Clock*) {}),
              [this] { update(); }),
      m_centre(new SunburstCentreButton(this)) {
    setObjectName(QStringLiteral("sunburstChart"));
    installDesignAccessibility();
    setMouseTracking(true);
    // The disc lies over the hole: a pointer on it rests on no segment.
    m_centre->setMouseTracking(true);
    m_centre->installEventFilter(this);
    connect(m_centre, &QAbstractButton::clicked, this, [this] {
        if (!m_inputs.parent || !m_inputs.goBack) return;
        const auto goBack = m_inputs.goBack;  // survives new inputs set by the call
        goBack();
    });
    auto* overlay = new PaintLayer(
        [this](QPainter& p) {
            // The popover is worked out at each paint from the stored pointer and the current
            // layout, so there is no copy of it to keep up to date.
            if (auto shown = popover()) paintPopover(p, square(), *shown);
        },
        this);
    overlay->setObjectName(QStringLiteral("sunburstPopoverLayer"));
    overlay->raise();
    // Any change of the hovered id arrives here, whether this chart or another user of the hover
    // state made it.
    m_hoverObservation = m_hover.nodeID().observe([this](const auto&) { refresh(); });
    connect(&DesignContext::shared(), &DesignContext::changed, this, [this] { refresh(); });
    refresh();
}

DiskSunburstChart::~DiskSunburstChart() = default;

void DiskSunburstChart::setInputs(DiskSunburstChartInputs inputs) {
    // Both comparisons need the old layout, so they come before the move.
    const bool otherRoot = inputs.layout.root().id != m_inputs.layout.root().id;
    const bool newRings = inputs.layout.signature() != m_inputs.layout.signature();
    m_inputs = std::move(inputs);
    // From here on the stored parent has no children, so nothing in the chart may walk down from
    // it.
    if (m_inputs.parent) m_inputs.parent->children.clear();
    // With another root the old pointer is dropped. With the same root but new rings, the resting
    // location is tested again, since another segment may now lie there.
    if (otherRoot)
        clearPointer();
    else if (newRings && m_pointer)
        updatePointer(*m_pointer);  // the rings moved under a resting pointer
    // Needed even after the calls above, which need not change the hovered id and then would not
    // refresh by themselves.
    refresh();
}

bool DiskSunburstChart::dark() const { return DesignContext::shared().appearance() == Appearance::dark; }

double DiskSunburstChart::side() const { return std::max(std::min(width(), height()), 0); }

// The largest centred square: a widget of 300 by 200 gives one of side 200 that starts at x = 50.
// Pointer locations and hit tests are relative to its top left corner.
QRectF DiskSunburstChart::square() const {
    const double s = side();
    return {(width() - s) / 2, (height() - s) / 2, s, s};
}

// Goes by the hovered id and not by the pointer, so a node hovered elsewhere shows in the centre
// disc too.
const DiskMapNode* DiskSunburstChart::hoveredNode() const {
    return SunburstGeometry::hoveredNode(m_inputs.layout, m_hover.nodeID().value());
}

// Expects a location relative to square(). A hit stores the location and the segment's id; a miss
// clears both, so the two agree after each call.
void DiskSunburstChart::updatePointer(QPointF location) {
    const double s = side();
    const auto hit = SunburstGeometry::hitTest(m_inputs.layout, {location.x(), location.y()}, {s, s},
                                               m_inputs.fractions);
    m_pointer = hit ? std::optional<QPointF>(location) : std::nullopt;
    m_hover.set(hit ? std::optional<std::string>(hit->id()) : std::nullopt);
    update();
    // The popover layer must follow the pointer within one segment too, when the hovered id does
    // not change and no refresh comes.
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child)) w->update();
}

// Clears the hovered id whoever set it; when there is none, the state is left untouched.
void DiskSunburstChart::clearPointer() {
    m_pointer.reset();
    if (m_hover.nodeID().value()) m_hover.set(std::nullopt);
    update();
}

// Needs a pointer on this chart: an id hovered elsewhere lights its sector but opens no popover.
// The two functions passed along measure text with the same fonts paintPopover() uses, so the size
// and the drawing agree.
std::optional<SunburstPopover> DiskSunburstChart::popover() const {
    if (!m_pointer) return std::nullopt;
    const double s = side();
    const auto hit =
        SunburstGeometry::hitTest(m_inputs.layout, {m_pointer->x(), m_pointer->y()}, {s, s}, m_inputs.fractions);
    if (!hit) return std::nullopt;
    return SunburstChartPresentation::popover(
        *hit, {m_pointer->x(), m_pointer->y()}, s, dark(),
        [](const std::string& name) { return QFontMetricsF(DesignFonts::font(kPopoverName)).horizontalAdvance(toQt(name)); },
        [](const std::string& size) { return DesignText::width(toQt(size), kPopoverSize); });
}

SunburstCentreDisc DiskSunburstChart::centreDisc() const {
    return SunburstChartPresentation::centreDisc(root(), m_inputs.parent ? &*m_inputs.parent : nullptr, hoveredNode(),
                                                 side(), m_inputs.fractions);
}

SunburstAccessibility DiskSunburstChart::accessibility() const {
    return SunburstChartPresentation::accessibility(root(), m_inputs.parent ? &*m_inputs.parent : nullptr,
                                                    m_inputs.layout, m_inputs.isScanning);
}

QString DiskSunburstChart::accessibleElementValue() const { return toQt(accessibility().value); }

// Brings everything derived from the inputs, the hovered id, the size and the theme up to date.
// Whatever changes one of these must end here; repainting alone would leave the disc, the
// accessible texts and the ring request as they were.
void DiskSunburstChart::refresh() {
    const SunburstCentreDisc disc = centreDisc();
    const QRectF sq = square();
    const QPointF c = sq.center();
    m_centre->setGeometry(QRectF(c.x() - disc.side / 2, c.y() - disc.side / 2, disc.side, disc.side).toRect());
    m_centre->setDisc(disc, dark());
    m_centre->setVisible(disc.side > 0);
    const SunburstAccessibility a = accessibility();
    setAccessibleName(toQt(a.label));
    setAccessibleDescription(toQt(a.hint));
    m_sweep.setShown(m_inputs.isScanning, DesignContext::shared().accessibility().reduceMotion);
    requestRings();
    update();
    // The popover layer and the disc are widgets of their own and are told to repaint as well.
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child)) w->update();
}

// Passes on all that the ring image depends on. Hovering is not part of it, so moving the pointer
// only redraws the highlight over the same image. Something new that affects the rings has to be
// added here too.
void DiskSunburstChart::requestRings() {
    const double s = side();
    if (!(s > 0)) return;
    m_rings.request({m_inputs.layout, m_inputs.selectedCandidateID, m_inputs.fractions, dark(), s,
                     devicePixelRatioF()});
}

void DiskSunburstChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // The layer covers the whole chart, while refresh() places the disc by its own geometry.
        if (w && w != m_centre) w->setGeometry(rect());
    }
    // The first resize has an old size of -1 and leaves the pointer alone. Later, a new side
    // scales the rings, so the stored location would fall on a different place in them.
    if (event->oldSize().width() >= 0 &&
        std::min(event->oldSize().width(), event->oldSize().height()) != static_cast<int>(side()))
        clearPointer();
    refresh();
}

// The event still goes on to the disc. With no stored pointer nothing is cleared, so an id hovered
// elsewhere survives a move across the disc.
bool DiskSunburstChart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_centre && (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) && m_pointer)
        clearPointer();
    return QWidget::eventFilter(watched, event);
}

void DiskSunburstChart::mouseMoveEvent(QMouseEvent* event) {
    const QRectF sq = square();
    const QPointF at = event->position();
    if (sq.contains(at))
        updatePointer(at - sq.topLeft());
    else
        clearPointer();
}

// Opens the segment under the point of release. The hit test is made afresh and does not rely on
// the stored pointer; a release in the hole, outside the rings or without an open function does
// nothing.
void DiskSunburstChart::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const QRectF sq = square();
    const QPointF at = event->position() - sq.topLeft();
    const double s = side();
    const auto hit = SunburstGeometry::hitTest(m_inputs.layout, {at.x(), at.y()}, {s, s}, m_inputs.fractions);
    if (!hit || !m_inputs.open) return;
    // The callee may hand the chart new inputs: the copies keep the function
    // and the node's tree alive through the call.
    const auto open = m_inputs.open;
    const SunburstLayoutSnapshot keep = m_inputs.layout;
    open(*hit->node);
}

void DiskSunburstChart::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    clearPointer();
}

// A chart hidden under a resting pointer would otherwise leave its node hovered for everyone who
// uses the hover state.
void DiskSunburstChart::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    clearPointer();
}

// The order gives the layers: rings, then the sweep, then the lit sector on top.
void DiskSunburstChart::paintEvent(QPaintEvent*) {
    const QRectF sq = square();
    if (!(sq.width() > 0)) return;
    // A no-op unless the pixel ratio changed (a move to another screen repaints).
    requestRings();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SunburstFractions f = m_inputs.fractions;
    // Until the first image arrives, the light theme shows the bare disc that ringsOnDisc() later
    // puts under the rings, in the same colour and size. The dark theme has no such disc.
    if (!m_rings.image().isNull()) {
        p.drawImage(sq, ringsOnDisc());
    } else if (!dark()) {
        const double d = f.outer * sq.width();
        p.setPen(Qt::NoPen);
        p.setBrush(token(TXColor::surfaceMuted, 0.34));
        p.drawEllipse(QRectF(sq.center().x() - d / 2, sq.center().y() - d / 2, d, d));
    }
    m_sweep.paint(p, sq, f);
    paintHighlight(p, sq);
}

// Returns the rings as they are in the dark theme, and in the light theme a kept copy with the
// muted disc beneath them. The reference is to a stored image and holds only until the image is
// next replaced.
const QImage& DiskSunburstChart::ringsOnDisc() {
    const QImage& rings = m_rings.image();
    if (dark()) return rings;
    const QColor disc = token(TXColor::surfaceMuted, 0.34);
    // The copy is made again when the ring image, the disc's colour or its relative size changes.
    // QImage gives altered content a new cache key, so comparing pixels is not needed.
    const std::tuple key{rings.cacheKey(), disc.rgba(), m_inputs.fractions.outer};
    if (key == m_ringsOnDiscKey && !m_ringsOnDisc.isNull()) return m_ringsOnDisc;
    m_ringsOnDiscKey = key;
    m_ringsOnDisc = QImage(rings.size(), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, the painter works in points: an image of 600 pixels at ratio 2 is 300
    // wide, which matches deviceIndependentSize() below.
    m_ringsOnDisc.setDevicePixelRatio(rings.devicePixelRatio());
    // A new QImage holds undefined pixels until it is filled.
    m_ringsOnDisc.fill(Qt::transparent);
    QPainter c(&m_ringsOnDisc);
    c.setRenderHint(QPainter::Antialiasing);
    const QSizeF side = rings.deviceIndependentSize();
    const double d = m_inputs.fractions.outer * side.width();
    c.setPen(Qt::NoPen);
    c.setBrush(disc);
    c.drawEllipse(QRectF((side.width() - d) / 2, (side.height() - d) / 2, d, d));
    c.drawImage(QPointF(0, 0), rings);
    return m_ringsOnDisc;
}

void DiskSunburstChart::paintHighlight(QPainter& p, const QRectF& sq) {
    const bool isDark = dark();
    const auto lit = SunburstChartPresentation::highlight(m_inputs.layout, m_hover.nodeID().value(), m_inputs.fractions,
                                                          isDark);
    if (!lit) return;
    const SunburstSegment& s = lit->segment;
    // The path is built around the origin and moved into place only when drawn, so the kept shadow
    // stays valid if the square moves within the widget.
    const QRectF local(0, 0, sq.width(), sq.height());
    const QPainterPath shape = SunburstSectorShape{lit->metrics.startRadius, lit->metrics.endRadius,
                                                   s.startRadians + lit->metrics.angularGap,
                                                   s.endRadians - lit->metrics.angularGap}
                                   .path(local);
    // An empty path has no bounds to make a mask from.
    if (shape.isEmpty()) return;
    // The soft shadow is a blurred image, made once per lit sector and size.
    const double ratio = devicePixelRatioF();
    // Names everything the shadow depends on: segment, size, pixel ratio, theme and layout. A new
    // influence on its look must join the key, or an outdated image stays in use.
    const std::string key = s.id() + "|" + std::to_string(sq.width()) + "|" + std::to_string(ratio) + "|" +
                            (isDark ? "d" : "l") + std::to_string(m_inputs.layout.signature());
    if (key != m_shadowKey) {
        m_shadowKey = key;
        const QRectF bounds = shape.boundingRect();
        // Sized in device pixels with two to spare for rounding: bounds 40.2 wide at ratio 2 give
        // 81 + 2 = 83.
        QImage mask(static_cast<int>(std::ceil(bounds.width() * ratio)) + 2,
                    static_cast<int>(std::ceil(bounds.height() * ratio)) + 2, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            // The block ends the painter before the mask is read.
            QPainter m(&mask);
            m.setRenderHint(QPainter::Antialiasing);
            m.scale(ratio, ratio);
            // Coming after the scale, this shift is in points and puts the path's top left corner
            // at the mask's origin.
            m.translate(-bounds.topLeft());
            m.fillPath(shape, Qt::black);
        }
        const int radius = static_cast<int>(std::lround(lit->shadowRadius * ratio));
        m_shadow = DesignPainting::shadowImage(mask, qColor(lit->shadow), radius);
        m_shadow.setDevicePixelRatio(ratio);
        // Set back by the blur radius, turned from pixels into points: 12 pixels at ratio 2 move
        // the origin by 6, so the shadow lines up with the sector.
        m_shadowOrigin = bounds.topLeft() - QPointF(radius / ratio, radius / ratio);
    }
    p.save();
    p.translate(sq.topLeft());
    p.drawImage(m_shadowOrigin, m_shadow);
    p.fillPath(shape, qColor(lit->fill));
    QPen pen(qColor(lit->stroke), lit->strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.strokePath(shape, pen);
    p.restore();
}

// Draws the frame and then a block centred in it vertically: the name, a row with dot and size,
// and an explanation of up to three lines. The origin in `pop` is relative to the square, so the
// square's corner is added here.
void DiskSunburstChart::paintPopover(QPainter& p, const QRectF& sq, const SunburstPopover& pop) {
    if (!(pop.size.width > 0)) return;
    // The painter comes from the overlay, which does not turn this on.
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(sq.left() + pop.origin.x, sq.top() + pop.origin.y, pop.size.width, pop.size.height);
    const Shadow shadow{Rgba::black(dark() ? 0.22 : 0.12), 8, 0, 3};
    DesignPainting::paintShadow(p, frame, 10, shadow, false);
    const QPainterPath shape = DesignPainting::roundedRect(frame, 10);
    p.save();
    p.setClipPath(shape);
    AccessibleMaterialBackground::paint(p, frame, Material::regular);
    p.restore();
    p.setPen(QPen(token(TXColor::line, 0.45), 0.5));
    p.setBrush(Qt::NoBrush);
    // The outline is inset by half its 0.5 pen, and the radius shrinks by the same 0.25 to stay
    // concentric with the frame.
    p.drawPath(DesignPainting::roundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), 9.75));

    // Leaves 12 on each side, the same margin x uses below.
    const double width = std::max(frame.width() - 24, 0.0);
    const QFont nameFont = DesignFonts::font(kPopoverName);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF sizeMetrics(DesignFonts::font(kPopoverSize));
    const QFont explanationFont = DesignFonts::font(kPopoverExplanation);
    const QFontMetricsF explanationMetrics(explanationFont);
    QStringList explanation;
    if (pop.explanation) explanation = wrapped(toQt(*pop.explanation), explanationFont, [width](int) { return width; }, 3);
    // At least as high as the dot, which is 6 across.
    const double rowHeight = std::max(sizeMetrics.height(), 6.0);
    // Must add up to the steps of y below, or the block is off centre. A name of 16 and a row of
    // 14 make 34; an explanation of two lines of 14 adds 6 + 28, which gives 68.
    double height = nameMetrics.height() + 4 + rowHeight;
    if (!explanation.isEmpty()) height += 4 + 2 + explanationMetrics.height() * static_cast<double>(explanation.size());
    double y = frame.center().y() - height / 2;
    const double x = frame.left() + 12;

    p.setFont(nameFont);
    p.setPen(token(TXColor::text));
    // The frame may be narrower than the name needs, so the name is cut at its tail to the inner
    // width.
    p.drawText(QPointF(x, y + nameMetrics.ascent()), nameMetrics.elidedText(toQt(pop.name), Qt::ElideRight, width));
    y += nameMetrics.height() + 4;
    p.setPen(Qt::NoPen);
    p.setBrush(qColor(pop.dot));
    p.drawEllipse(QRectF(x, y + rowHeight / 2 - 3, 6, 6));
    p.setPen(token(TXColor::secondary));
    // The text starts 12 to the right of x: the dot takes 6 and the gap another 6.
    DesignText::draw(p, QPointF(x + 12, y + (rowHeight - sizeMetrics.height()) / 2 + sizeMetrics.ascent()),
                     toQt(pop.sizeText), kPopoverSize);
    y += rowHeight;
    if (!explanation.isEmpty()) {
        y += 4 + 2;
        p.setFont(explanationFont);
        for (const QString& line : explanation) {
            p.drawText(QPointF(x, y + explanationMetrics.ascent()), line);
            y += explanationMetrics.height();
        }
    }
}

}  // namespace dravik
