/*
 * An event filter on the application turns focus events into a ring target, and a transparent
 * child laid over the window paints the ring. Keyboard focus finds or creates the window's overlay
 * and aims it at the widget; other focus changes only clear a ring that is already there. The
 * overlay then watches the target and its ancestors up to the window, and works out the ring's
 * place afresh at each paint, so no position is stored that could go stale. Neither filter
 * consumes an event.
 */
#include "design/views/FocusRings.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>

#include "design/views/DesignContext.h"
#include "design/views/KeyboardFocus.h"

namespace dravik {

namespace {

constexpr double kOutset = 2;  // the ring's middle, outside the control
constexpr double kWidth = 2;
constexpr double kDefaultRadius = 6;

// Focus that comes back with its window or after a popup keeps its ring.
bool returnsWithWindow(const QFocusEvent* event) {
    return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}

}  // namespace

void FocusRings::install() {
    static QPointer<FocusRings> installed;
    // The filter is a child of the application and dies with it; the QPointer then reads null, so
    // a later application can install its own.
    if (installed || !qApp) return;
    installed = new FocusRings(qApp);
    qApp->installEventFilter(installed);
}

bool FocusRings::eventFilter(QObject* watched, QEvent* event) {
    // Widgets first: events other threads post to other objects are not ours to read.
    if (!watched->isWidgetType()) return false;
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->isWindow()) return false;
    const auto* focus = static_cast<QFocusEvent*>(event);
    // Skipped for FocusOut as well as FocusIn: the target stays set while the window is inactive,
    // so nothing has to be restored on return.
    if (returnsWithWindow(focus)) return false;
    QWidget* window = widget->window();
    // The design's style rings a check box's indicator itself.
    const bool ownRing = widget->property(kOwnRing).toBool() || widget->inherits("QCheckBox");
    // A control with its own ring falls through to the clearing below, or the previous control's
    // ring would stay.
    if (event->type() == QEvent::FocusIn && isKeyboardFocus(focus) && !ownRing) {
        FocusRingOverlay::of(window)->setTarget(widget);
        return false;
    }
    // Looked up without creating one, so clicks alone never add an overlay to a window.
    auto* overlay = window->findChild<FocusRingOverlay*>(QString(), Qt::FindDirectChildrenOnly);
    if (overlay && (event->type() == QEvent::FocusIn || overlay->target() == widget)) overlay->setTarget(nullptr);
    return false;
}

FocusRingOverlay::FocusRingOverlay(QWidget* window) : QWidget(window) {
    setObjectName("focusRingOverlay");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    DesignContext::repaintOnChange(this);
    hide();
}

FocusRingOverlay* FocusRingOverlay::of(QWidget* window) {
    if (auto* overlay = window->findChild<FocusRingOverlay*>(QString(), Qt::FindDirectChildrenOnly)) return overlay;
    return new FocusRingOverlay(window);
}

void FocusRingOverlay::setTarget(QWidget* target) {
    unwatch();
    m_target = target;
    if (!target) {
        hide();
        return;
    }
    // A move of any ancestor shifts the target within the window without the target itself getting
    // an event, hence the whole chain. The loop stops short of the window, which is added once
    // below.
    for (QWidget* w = target; w && w != parentWidget(); w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watched.emplace_back(w);
    }
    parentWidget()->installEventFilter(this);
    m_watched.emplace_back(parentWidget());
    show();
    follow();
}

void FocusRingOverlay::unwatch() {
    // Watched widgets may have been deleted since; their pointers are null by now.
    for (const QPointer<QWidget>& w : m_watched)
        if (w) w->removeEventFilter(this);
    m_watched.clear();
}

void FocusRingOverlay::follow() {
    setGeometry(parentWidget()->rect());
    raise();  // above pages put in since
    update();
}

bool FocusRingOverlay::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ChildAdded: follow(); break;
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

QRectF FocusRingOverlay::ringRect() const {
    // Also empty while the target or an ancestor below the window is hidden, so the overlay can
    // stay shown and paint nothing.
    if (!m_target || !m_target->isVisibleTo(parentWidget())) return {};
    const QPoint origin = m_target->mapTo(parentWidget(), QPoint(0, 0));
    // A 100 by 30 control at (10, 20) gives 104 by 34 at (8, 18); the pen then covers 1 to 3
    // pixels outside the control.
    return QRectF(origin, m_target->size()).adjusted(-kOutset, -kOutset, kOutset, kOutset);
}

void FocusRingOverlay::paintEvent(QPaintEvent*) {
    const QRectF ring = ringRect();
    if (ring.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inside a scrolled list the ring stops where the list's view does.
    for (QWidget* w = m_target; w && w != parentWidget(); w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w) {
            p.setClipRect(QRect(w->mapTo(parentWidget(), QPoint(0, 0)), w->size()));
            break;
        }
    QColor color = DesignContext::shared().color(TXColor::accent);
    color.setAlphaF(0.55f);  // as the design's buttons draw theirs
    p.setPen(QPen(color, kWidth));
    p.setBrush(Qt::NoBrush);
    const QVariant given = m_target->property(FocusRings::kRadius);
    // Adding the outset keeps the ring's corners concentric with the control's: 6 becomes 8.
    // Testing validity, not the value, lets a control ask for a radius of 0.
    const double radius = (given.isValid() ? given.toDouble() : kDefaultRadius) + kOutset;
    p.drawRoundedRect(ring, radius, radius);
}

}  // namespace dravik
