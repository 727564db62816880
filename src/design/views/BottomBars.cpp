/*
 * Tags widgets as bottom bars with a dynamic property and watches them through one shared event
 * filter. A listener hears `changed` and can then ask topWithin for the edge to stay above.
 */
#include "design/views/BottomBars.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace dravik {
namespace {

constexpr const char* kBottomBar = "dravikBottomBar";

}  // namespace

BottomBars& BottomBars::shared() {
    // Never deleted: bars may still be destroyed while the process ends.
    static BottomBars* bars = new BottomBars();
    return *bars;
}

void BottomBars::mark(QWidget* bar) {
    if (bar->property(kBottomBar).toBool()) return;
    bar->setProperty(kBottomBar, true);
    bar->installEventFilter(&shared());
}

std::optional<int> BottomBars::topWithin(const QWidget* host, const QRect& area) {
    std::optional<int> top;
    for (const QWidget* bar : host->findChildren<QWidget*>()) {
        // Visibility is judged relative to the host, so a host that is itself hidden still gets an
        // answer.
        if (!bar->property(kBottomBar).toBool() || !bar->isVisibleTo(host)) continue;
        const QRect shown(bar->mapTo(host, QPoint(0, 0)), bar->size());
        if (!shown.intersects(area)) continue;
        // The smaller y is the higher edge: tops at 540 and 500 give 500.
        top = top ? std::min(*top, shown.top()) : shown.top();
    }
    return top;
}

bool BottomBars::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize: emit changed(); break;
        default: break;
    }
    // The event is only observed here; the base class lets it go on to the bar.
    return QObject::eventFilter(watched, event);
}

}  // namespace dravik
