/*
 * Shows one plan item as a hand-painted row, with the badge as its only child widget. setItem()
 * supplies the candidate and its presentation; painting, hit testing and tooltips then share
 * checkboxRect(), inspectRect() and sizeLeft(), so what is drawn and what reacts stay aligned. A
 * press records the part it hit and the release turns it into a toggle or an inspect action.
 * Highlighting is decided by the hover object: the row reports enter and leave to it and follows
 * its answer through highlightChanged().
 */
#include "screens/views/makeroom/MakeRoomItemRow.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "core/ScanCandidate.h"
#include "design/views/DesignAnimation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignToolTip.h"
#include "design/views/FocusRings.h"
#include "design/views/QtText.h"
#include "design/views/SafetyBadge.h"
#include "design/views/SymbolIcon.h"
#include "screens/makeroom/MakeRoomHover.h"
#include "screens/views/makeroom/MakeRoomHeading.h"

namespace dravik::views {

namespace {

// From the left, 16 of padding, the 26 checkbox and a 12 gap put the tile at 54; its 32 and
// another gap put the text at 98.
constexpr int kPadX = 16;
constexpr int kPadY = 11;
constexpr int kSpacing = 12;
constexpr int kCheckboxWidth = 26;
constexpr int kTile = 32;
constexpr int kSizeMinimum = 70;
constexpr int kDividerIndent = 64;

const FontSpec kNameFont{15, FontWeight::semibold};
const FontSpec kDetailFont{13, FontWeight::regular};
const FontSpec kSizeFont{14, FontWeight::semibold, true};

QColor color(TXColor token) { return DesignContext::shared().color(token); }
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
    return c;
}

// Name line, a 3 px gap and detail line. paintEvent() repeats the same 3 when it centres the
// block, so the two must change together.
int textHeight() {
    return static_cast<int>(std::ceil(QFontMetricsF(DesignFonts::font(kNameFont)).height() + 3 +
                                      QFontMetricsF(DesignFonts::font(kDetailFont)).height()));
}

// Uses the size, 16, at which paintEvent() draws the inspect symbol; a change to one needs the
// other.
int infoSide() { return static_cast<int>(std::ceil(SymbolIcon::boxSide(16))); }

}  // namespace

MakeRoomItemRow::MakeRoomItemRow(MakeRoomHover& hover, Actions actions, QWidget* parent)
    : QWidget(parent),
      m_hover(hover),
      m_actions(std::move(actions)),
      m_highlight(this, DesignAnimation::buttonDurationMs(), DesignAnimation::easeOut()) {
    setObjectName(QStringLiteral("planRow"));
    setFocusPolicy(Qt::StrongFocus);
    setProperty(FocusRings::kOwnRing, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    DesignContext::repaintOnChange(this);
}

void MakeRoomItemRow::setItem(const ScanCandidate& candidate, MakeRoomItemRowPresentation presentation) {
    // Keeps the address, not a copy, so the candidate must stay alive until the next setItem() or
    // clearItem(). It is stored before the equality check because an equal presentation can come
    // with a candidate at another address.
    m_candidate = &candidate;
    if (presentation == m_row) return;
    // Compared before the move below overwrites the old badge.
    const bool badgeChanged = presentation.badge != m_row.badge;
    m_row = std::move(presentation);
    setAccessibleName(toQt(m_row.accessibilityLabel));
    if (badgeChanged) {
        if (m_row.badge) {
            // The badge is made on first need and then kept: a row without one hides it, and a
            // later level reuses it through setLevel().
            if (!m_badge) m_badge = new SafetyBadge(*m_row.badge, this);
            m_badge->setLevel(*m_row.badge);
            m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_badge->show();
        } else if (m_badge) {
            m_badge->hide();
        }
        placeBadge();
    }
    // Jumps instead of easing, so a row given another item does not fade out the previous item's
    // highlight.
    m_highlight.jumpTo(isHighlighted() ? 1 : 0);
    update();
}

// Drops the candidate's address and any press in progress, so a release that arrives afterwards
// triggers no action.
void MakeRoomItemRow::clearItem() {
    m_candidate = nullptr;
    m_row = {};
    m_press = Press::none;
    if (m_badge) m_badge->hide();
}

bool MakeRoomItemRow::isHighlighted() const { return m_hover.highlights(m_row.id); }

// Eases towards the hover object's current answer, unlike setItem(), which jumps to it.
void MakeRoomItemRow::highlightChanged() { m_highlight.setTarget(isHighlighted() ? 1 : 0); }

// Depends on fonts and constants alone, so rows are equally high whatever they show. With 38 px of
// text it is 38 + 22 = 60; below 32 the tile decides.
int MakeRoomItemRow::preferredHeight() { return std::max(kTile, textHeight()) + 2 * kPadY; }

QSize MakeRoomItemRow::sizeHint() const { return {480, preferredHeight()}; }

// Adds up the fixed parts and four gaps, 208 plus the inspect symbol's side. The name, detail and
// badge get no share, so at this width the text can shrink to nothing.
QSize MakeRoomItemRow::minimumSizeHint() const {
    return {kPadX * 2 + kCheckboxWidth + kTile + kSizeMinimum + infoSide() + 4 * kSpacing, sizeHint().height()};
}

// Spans the full row height, which makes the target much taller than the 22 px symbol drawn in it.
QRect MakeRoomItemRow::checkboxRect() const { return QRect(kPadX, 0, kCheckboxWidth, height()); }

QRect MakeRoomItemRow::inspectRect() const {
    const int side = infoSide();
    return QRect(width() - kPadX - side, (height() - side) / 2, side, side);
}

// Measured back from the inspect symbol. With that at 440, a 52 px size text still takes the
// minimum 70 and starts at 358, while one of 83.4 takes 84 and starts at 344.
int MakeRoomItemRow::sizeLeft() const {
    const QFontMetricsF metrics(DesignFonts::font(kSizeFont));
    const int sizeWidth = std::max(kSizeMinimum, static_cast<int>(std::ceil(metrics.horizontalAdvance(toQt(m_row.size)))));
    return inspectRect().left() - kSpacing - sizeWidth;
}

// No layout manages the badge, so it is placed by hand when the badge changes and on every resize,
// ending 12 px before the size column.
void MakeRoomItemRow::placeBadge() {
    if (!m_badge || !m_row.badge) return;
    const QSize hint = m_badge->sizeHint();
    m_badge->setGeometry(sizeLeft() - kSpacing - hint.width(), (height() - hint.height()) / 2, hint.width(),
                         hint.height());
}

void MakeRoomItemRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBadge();
}

QString MakeRoomItemRow::detailText() const {
    QString out;
    for (const TextRun& run : m_row.detail) out += toQt(run.text);
    return out;
}

void MakeRoomItemRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (m_highlight.value() > 0) {
        // The animated value scales the strength: halfway through, the fill has 0.3 of its
        // colour's alpha, and at the end 0.6.
        QColor fill = withAlpha(color(m_row.highlightFill), 0.6 * m_highlight.value());
        p.fillRect(rect(), fill);
    }
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(color(TXColor::accent), 0.7), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(DesignPainting::roundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6));
    }

    // Checkbox, dimmed while the plan cannot change.
    const QRect box = checkboxRect();
    p.setOpacity(m_row.isEnabled ? 1 : 0.45);
    SymbolIcon::paint(p, box, m_row.checkboxSymbol, 22, color(m_row.checkboxColor));
    p.setOpacity(1);

    // Category tile.
    const int tileX = box.right() + 1 + kSpacing;
    // QRect::right() is the last pixel inside, hence the + 1 in tileX; QRectF::right() is x plus
    // width, so the text start below adds only the gap.
    const QRectF tile(tileX, (height() - kTile) / 2.0, kTile, kTile);
    DesignPainting::fillRoundedRect(p, tile, 8, color(m_row.categoryFill));
    SymbolIcon::paint(p, tile, m_row.categorySymbol, 14, color(m_row.categoryColor));

    // Name and detail, each one elided line of plain text.
    const int textX = static_cast<int>(tile.right()) + kSpacing;
    int textRight = sizeLeft() - 10;
    if (m_badge && m_row.badge) textRight = m_badge->x() - 10;
    // Clamped because in a narrow row the text's right limit can fall left of its start.
    const double room = std::max(0, textRight - textX);
    const QFont nameFont = DesignFonts::font(kNameFont);
    const QFont detailFont = DesignFonts::font(kDetailFont);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF detailMetrics(detailFont);
    const double top = (height() - (nameMetrics.height() + 3 + detailMetrics.height())) / 2;
    p.setFont(nameFont);
    p.setPen(color(TXColor::text));
    p.drawText(QPointF(textX, top + nameMetrics.ascent()),
               nameMetrics.elidedText(toQt(m_row.name), Qt::ElideRight, room));
    p.setFont(detailFont);
    double x = textX;
    const double detailBaseline = top + nameMetrics.height() + 3 + detailMetrics.ascent();
    // Runs share one line: with 200 px of room and a first run of 150, the second gets 50. The
    // loop ends after a shortened run, so nothing follows its ellipsis.
    for (const TextRun& run : m_row.detail) {
        const double left = room - (x - textX);
        if (left <= 0) break;
        const QString text = toQt(run.text);
        const QString shown = detailMetrics.elidedText(text, Qt::ElideRight, left);
        p.setPen(color(run.color));
        p.drawText(QPointF(x, detailBaseline), shown);
        if (shown != text) break;
        x += detailMetrics.horizontalAdvance(text);
    }

    // Size, trailing aligned so sizes line up across rows.
    p.setFont(DesignFonts::font(kSizeFont));
    p.setPen(color(TXColor::text));
    const int sizeX = sizeLeft();
    p.drawText(QRect(sizeX, 0, inspectRect().left() - kSpacing - sizeX, height()), Qt::AlignRight | Qt::AlignVCenter,
               toQt(m_row.size));

    SymbolIcon::paint(p, inspectRect(), m_row.inspectSymbol, 16, color(TXColor::secondary));

    if (m_row.dividerBelow) {
        p.setPen(QPen(DesignContext::shared().color(SystemColor::separator), 1));
        // The half pixel centres the 1 px pen on the bottom pixel row; on a whole coordinate,
        // antialiasing would spread it over two.
        p.drawLine(QPointF(kDividerIndent, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

void MakeRoomItemRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    if (checkboxRect().contains(at))
        m_press = Press::checkbox;
    else if (inspectRect().contains(at))
        m_press = Press::inspect;
    else
        m_press = Press::row;
    event->accept();
}

void MakeRoomItemRow::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before any action runs, since a callback may give this row another item or clear it.
    const Press press = std::exchange(m_press, Press::none);
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !m_candidate) {
        event->accept();
        return;
    }
    event->accept();
    // The part that was pressed decides, not the one under the release, which only has to be
    // inside the row. Disabling blocks toggling but not inspection.
    if (press == Press::checkbox) {
        if (m_row.isEnabled && m_actions.toggle) m_actions.toggle(*m_candidate);
    } else if (press != Press::none) {
        if (m_actions.inspect) m_actions.inspect(m_row.id);
    }
}

void MakeRoomItemRow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Space stands in for the checkbox and Return for a click on the row. Space is consumed even
    // when toggling is disabled, so it does not reach the parent.
    if (key == Qt::Key_Space) {
        if (m_row.isEnabled && m_candidate && m_actions.toggle) m_actions.toggle(*m_candidate);
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_actions.inspect) m_actions.inspect(m_row.id);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MakeRoomItemRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (m_candidate) m_hover.enterRow(*m_candidate, m_row.isPlanned);
}

void MakeRoomItemRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_hover.leaveRow(m_row.id);
}

bool MakeRoomItemRow::event(QEvent* event) {
    // The parts are painted, not widgets, so the tip is chosen by position. The path tip starts
    // right after the tile, at x above 41 + 12 + 32 = 85, and ends at the size column; elsewhere
    // the empty text hides a tip still showing.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QString tip;
        if (checkboxRect().contains(help->pos()))
            tip = toQt(m_row.checkboxTooltip);
        else if (inspectRect().contains(help->pos()))
            tip = toQt(m_row.inspectTooltip);
        else if (help->pos().x() > checkboxRect().right() + kSpacing + kTile && help->pos().x() < sizeLeft())
            tip = toQt(m_row.pathTooltip);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), plainToolTip(tip), this);
        return true;
    }
    return QWidget::event(event);
}

}  // namespace dravik::views
