/*
 * Shows a short message in a capsule that slides up from the parent's bottom edge while it fades
 * in, and leaves the same way. present() sets the text and picks a target progress of 0 or 1, and
 * the animation, or a direct call when nothing is animated, feeds applyProgress(). That turns the
 * progress into a position and an opacity, with finalGeometry() supplying the resting place. The
 * widget is larger than the capsule by kShadowRoom, so layout, placing and painting must all use
 * the same margins.
 */
#include "app/views/NoticeToast.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app/views/SheetHeading.h"
#include "design/views/BottomBars.h"
#include "design/views/DesignAnimation.h"
#include "design/views/DesignLabel.h"

namespace dravik {
namespace {

// Room around the capsule for its shadow (blur 12, 5 down).
constexpr QMargins kShadowRoom{12, 8, 12, 17};
constexpr FontSpec kFont{14, FontWeight::medium};

}  // namespace

NoticeToast::NoticeToast(QWidget* parent) : QWidget(parent) {
    setObjectName("noticeToast");
    // Clicks pass through to whatever lies beneath the toast.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kShadowRoom.left() + 16, kShadowRoom.top() + 11, kShadowRoom.right() + 16,
                            kShadowRoom.bottom() + 11);
    row->setSpacing(6);
    auto* symbol = new SymbolGlyph("info.circle.fill", 14, QColor(Qt::white), this);
    row->addWidget(symbol, 0, Qt::AlignTop);
    // A fixed white in both appearances: the palette's white for text on colour.
    m_text = new DesignLabel({}, kFont, TXColor::onAccent, this);
    m_text->setObjectName("noticeText");
    m_text->setMaximumTextWidth(kMaximumTextWidth);
    row->addWidget(m_text, 1);
    m_fade = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_fade);
    m_motion.setDuration(kAnimationMs);
    m_motion.setEasingCurve(DesignAnimation::easeOut());
    connect(&m_motion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyProgress(value.toDouble()); });
    // Hiding waits for the end of the way out. The flag is checked because the same signal also
    // ends the way in.
    connect(&m_motion, &QVariantAnimation::finished, this, [this] {
        if (!m_presented) hide();
    });
    // A bar that comes, goes or moves while the notice shows moves it.
    connect(&BottomBars::shared(), &BottomBars::changed, this, [this] {
        if (m_presented) place();
    });
    hide();
}

QString NoticeToast::message() const { return m_text->text(); }

// Taking the toast away keeps the old text, so it stays readable while it fades. A new text during
// a showing only resizes and places the toast; the motion is not restarted.
void NoticeToast::present(const std::optional<QString>& message) {
    if (message) {
        if (m_text->text() != *message) {
            m_text->setText(*message);
            setAccessibleName(*message);
            ++m_layouts;
        }
        adjustSize();
    }
    const bool presented = message.has_value();
    if (presented == m_presented) {
        place();
        return;
    }
    m_presented = presented;
    if (presented) {
        show();
        raise();
    }
    const double target = presented ? 1 : 0;
    m_motion.stop();
    m_animated = DesignAnimation::shouldAnimate(parentWidget());
    if (!m_animated) {
        applyProgress(target);
        if (!presented) hide();
        return;
    }
    // Starting from the current progress avoids a jump when the direction turns midway: a toast
    // dismissed at 0.4 goes from 0.4 back to 0.
    m_motion.setStartValue(m_progress);
    m_motion.setEndValue(target);
    m_motion.start();
}

// The resting place, in the parent's coordinates; a parent is required. In a parent 600 high the
// widget ends at 600 - 22 + 17 = 595, which puts the capsule's own bottom at 578.
QRect NoticeToast::finalGeometry() const {
    const QWidget* host = parentWidget();
    const int available = std::max(0, host->width() - 2 * 24);
    QSize size = sizeHint();
    if (size.width() > available) size = QSize(available, heightForWidth(available) > 0 ? heightForWidth(available) : size.height());
    const int x = (host->width() - size.width()) / 2;
    int bottom = host->height() - kBottomPadding + kShadowRoom.bottom();
    // Above a bar along the page's bottom, never on it.
    const QRect capsule(x + kShadowRoom.left(), bottom - size.height() + kShadowRoom.top(),
                        size.width() - kShadowRoom.left() - kShadowRoom.right(),
                        size.height() - kShadowRoom.top() - kShadowRoom.bottom());
    // With a bar top at 540 the widget's bottom becomes 540 - 10 + 17 = 547, so the capsule ends
    // at 530, 10 above the bar.
    if (const auto barTop = BottomBars::topWithin(host, capsule))
        bottom = std::min(bottom, *barTop - kBarSpacing + kShadowRoom.bottom());
    return {x, bottom - size.height(), size.width(), size.height()};
}

QRect NoticeToast::capsuleGeometry() const { return geometry().marginsRemoved(kShadowRoom); }

void NoticeToast::place() {
    if (!parentWidget()) return;
    applyProgress(m_progress);
}

// The resting place is worked out again at each step, so a resize during the motion is followed.
// With a travel of 60, progress 0.25 leaves the toast 45 below its place; at 0 its top is on the
// parent's bottom edge.
void NoticeToast::applyProgress(double progress) {
    m_progress = progress;
    QRect target = finalGeometry();
    // Moves in from below the parent's bottom edge.
    const int travel = parentWidget()->height() - target.top();
    target.translate(0, int((1 - progress) * travel));
    setGeometry(target);
    m_fade->setOpacity(progress);
}

void NoticeToast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).marginsRemoved(QMarginsF(kShadowRoom));
    const double radius = capsule.height() / 2;
    const double capsuleRadius = std::min(radius, 22.0);
    // The shadow: black at 0.18, blurred about 12 points, 5 down, in soft rings.
    constexpr int kRings = 8;
    // Each ring has an alpha of int(5.7) = 5. They overlap, so the shadow is darkest near the
    // capsule and thins outwards. The widest reaches 6 beyond the capsule, or 11 below it with the
    // shift, which fits in kShadowRoom.
    for (int i = kRings; i >= 1; --i) {
        const double spread = 12.0 * i / kRings;
        QPainterPath ring;
        ring.addRoundedRect(capsule.translated(0, 5).adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                            capsuleRadius + spread / 2, capsuleRadius + spread / 2);
        painter.fillPath(ring, QColor(0, 0, 0, int(255 * 0.18 / kRings)));
    }
    QPainterPath shape;
    shape.addRoundedRect(capsule, capsuleRadius, capsuleRadius);
    painter.fillPath(shape, QColor(0, 0, 0, int(255 * 0.82)));
}

}  // namespace dravik
