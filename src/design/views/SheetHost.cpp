/*
 * Shows modal content inside a window, one panel at a time on a dimmed layer. present() queues an
 * entry; showNext() moves the one due into m_shown, builds a panel around its content, places it
 * through layOut() and gives it focus. dismiss() clears that state and calls showNext() again,
 * which hides the layer once the queue is empty. An event filter on the parent and the application
 * follows resizes, returns stray focus to the panel and handles Escape.
 */
#include "design/views/SheetHost.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "design/views/AtmosphericCanvas.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignPainting.h"

namespace dravik {

namespace {

// The sheet's panel: the window canvas inside a rounded shape.
class SheetPanel : public QWidget {
public:
    explicit SheetPanel(QWidget* parent) : QWidget(parent) {
        setObjectName("sheetPanel");
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        painter.setClipPath(DesignPainting::roundedRect(bounds, SheetHost::kCornerRadius));
        AtmosphericCanvas::paint(painter, bounds);
        // The outline is stroked without the clip, which would shave its outer edge. Inset by 0.5,
        // the 1-wide pen is centred on 0.5 and covers exactly 0 to 1.
        painter.setClipping(false);
        QColor line = DesignContext::shared().color(TXColor::line);
        painter.setPen(QPen(line, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(DesignPainting::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), SheetHost::kCornerRadius));
    }
};

}  // namespace

SheetHost::SheetHost(QWidget* parent) : QWidget(parent) {
    setObjectName("sheetHost");
    hide();
    parent->installEventFilter(this);
    // Focus and key events go to other widgets, so the filter sits on the application;
    // eventFilter() then drops those from other windows.
    qApp->installEventFilter(this);
    DesignContext::repaintOnChange(this);
}

SheetHost::~SheetHost() { qApp->removeEventFilter(this); }

int SheetHost::present(Sheet sheet) {
    const int id = m_nextID++;
    m_waiting.push_back({id, std::move(sheet)});
    if (!m_shown) showNext();
    return id;
}

void SheetHost::dismiss(int id) {
    const auto waiting = std::find_if(m_waiting.begin(), m_waiting.end(), [id](const Entry& e) { return e.id == id; });
    if (waiting != m_waiting.end()) {
        // Waiting content is not in a panel yet, so no panel deletes it.
        delete waiting->sheet.content;
        m_waiting.erase(waiting);
        return;
    }
    if (!m_shown || m_shown->id != id) return;
    // Cleared before the panel goes: if focus moves during the deletion, eventFilter() must not
    // find a sheet and reach for its dying content.
    m_shown.reset();
    delete m_panel;  // the content with it
    m_panel = nullptr;
    showNext();
}

void SheetHost::resizeSheet(int id, QSize size) {
    for (Entry& e : m_waiting)
        if (e.id == id) e.sheet.size = size;
    if (!m_shown || m_shown->id != id) return;
    m_shown->sheet.size = size;
    layOut();
}

QWidget* SheetHost::current() const { return m_shown ? m_shown->sheet.content : nullptr; }

std::optional<int> SheetHost::currentID() const {
    return m_shown ? std::optional<int>(m_shown->id) : std::nullopt;
}

void SheetHost::showNext() {
    if (m_waiting.empty()) {
        hide();
        return;
    }
    // Stable: equal priorities keep the order they were asked for.
    const auto next = std::min_element(m_waiting.begin(), m_waiting.end(), [](const Entry& a, const Entry& b) {
        return a.sheet.priority < b.sheet.priority;
    });
    m_shown = std::move(*next);
    m_waiting.erase(next);
    m_panel = new SheetPanel(this);
    m_panel->layout()->addWidget(m_shown->sheet.content);
    layOut();
    show();
    raise();
    m_panel->show();
    QWidget* heading = m_shown->sheet.heading ? m_shown->sheet.heading : m_shown->sheet.content;
    // A heading without a focus policy, such as a plain label, becomes a tab stop, so Tab can
    // return to it.
    if (heading->focusPolicy() == Qt::NoFocus) heading->setFocusPolicy(Qt::TabFocus);
    heading->setFocus(Qt::OtherFocusReason);
}

void SheetHost::layOut() {
    // The layer takes the parent's size first, because the height limit and the centring below
    // read its own width and height.
    setGeometry(parentWidget()->rect());
    if (!m_panel) return;
    QSize size = m_shown->sheet.size;
    if (m_shown->sheet.fitsWindow) size.setHeight(std::min(size.height(), std::max(0, height() - 2 * kWindowMargin)));
    m_panel->setFixedSize(size);
    // In a window 600 high, a sheet of 700 with fitsWindow shrinks to 568 and starts at 16.
    // Without it the top stays at 0 and the lower 100 are cut.
    m_panel->move((width() - m_panel->width()) / 2, std::max(0, (height() - m_panel->height()) / 2));
}

bool SheetHost::isInside(const QWidget* widget) const {
    return widget && m_panel && (widget == m_panel || m_panel->isAncestorOf(widget));
}

bool SheetHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        layOut();
        return false;
    }
    if (!m_shown) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window()) return false;
    if (event->type() == QEvent::FocusIn && !isInside(widget) && widget != this) {
        // Focus stays inside the sheet while it shows.
        QWidget* heading = m_shown->sheet.heading ? m_shown->sheet.heading : m_shown->sheet.content;
        // This raises another FocusIn, for the heading; that one is inside the panel, so the
        // redirect does not repeat.
        heading->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        (isInside(widget) || widget == this || widget == window())) {
        const Sheet& sheet = m_shown->sheet;
        if (sheet.escapeDismisses && sheet.escapeDismisses()) {
            // Copied before dismiss(), which replaces m_shown, the object `sheet` refers into.
            std::function<void()> dismissed = sheet.dismissed;
            dismiss(m_shown->id);
            if (dismissed) dismissed();
        }
        return true;  // Escape never reaches the pages under a sheet
    }
    return false;
}

void SheetHost::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, DesignContext::shared().appearance() == Appearance::dark ? 110 : 56));
}

void SheetHost::mousePressEvent(QMouseEvent* event) { event->accept(); }  // the scrim keeps clicks from the pages

}  // namespace dravik
