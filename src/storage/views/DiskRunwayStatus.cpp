/*
 * A one-line text button whose click toggles a popup with the runway card. The popup and card are
 * built anew at each opening from the runway stored at that moment. However the popup gets hidden,
 * its hide callback clears m_showsDetails, the flag that both the toggle and card() go by. A
 * hidden popup stays alive until the next opening replaces it or the button is destroyed.
 */
#include "storage/views/DiskRunwayStatus.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "storage/views/DiskRunwayCard.h"
#include "storage/views/StoragePainting.h"

namespace dravik {
namespace {

constexpr int kPopupGap = 6;

// The popup frame; reports when it is hidden, however that happened.
class RunwayPopup : public QFrame {
public:
    // The parent only sets the lifetime here: Qt::Popup makes the frame a window of its own, which
    // Qt closes on a click outside.
    RunwayPopup(QWidget* parent, std::function<void()> onHide)
        : QFrame(parent, Qt::Popup), m_onHide(std::move(onHide)) {
        // A click outside only closes the popup; it never reaches the
        // widget below, so a click on the status closes without reopening.
        setAttribute(Qt::WA_NoMouseReplay);
        setFrameShape(QFrame::NoFrame);
    }

protected:
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        if (m_onHide) m_onHide();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const DesignContext& context = DesignContext::shared();
        painter.fillRect(rect(), context.color(TXColor::surfaceRaised));
        painter.setPen(context.color(TXColor::line));
        // The border is centred on its path, so the half-unit inset keeps it wholly inside the
        // widget.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    std::function<void()> m_onHide;
};

}  // namespace

DiskRunwayStatus::DiskRunwayStatus(const DiskRunway& runway, MakeRoom makeRoom, QWidget* parent)
    : QAbstractButton(parent), m_makeRoom(std::move(makeRoom)) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setRunway(runway);
    connect(this, &QAbstractButton::clicked, this, &DiskRunwayStatus::toggleDetails);
    DesignContext::repaintOnChange(this);
}

// Also run by the constructor, so texts and size hints are ready before the first layout. A card
// that is already open keeps its runway until the next opening.
void DiskRunwayStatus::setRunway(const DiskRunway& runway) {
    m_runway = runway;
    m_presentation = diskRunwayStatus(runway);
    setText(StoragePainting::text(m_presentation.title));
    setToolTip(plainToolTip(StoragePainting::text(m_presentation.toolTip)));
    setAccessibleName(StoragePainting::text(m_presentation.accessibilityLabel));
    setAccessibleDescription(StoragePainting::text(m_presentation.accessibilityHint));
    // Both size hints are measured from the titles, so the layout has to ask for them again.
    updateGeometry();
    update();
}

QString DiskRunwayStatus::shownTitle() const {
    const QString title = StoragePainting::text(m_presentation.title);
    // The size hint rounds this same width up, so a widget at its hinted size shows the long
    // title: 120.4 is hinted as 121 and fits.
    if (DesignText::width(title, m_presentation.font) <= width()) return title;
    return StoragePainting::text(m_presentation.compactTitle);
}

// The card outlives the closing of its popup, so the flag decides and not the pointer alone.
DiskRunwayCard* DiskRunwayStatus::card() const { return m_showsDetails ? m_card.data() : nullptr; }

QSize DiskRunwayStatus::sizeHint() const {
    return {static_cast<int>(
                std::ceil(DesignText::width(StoragePainting::text(m_presentation.title), m_presentation.font))),
            static_cast<int>(std::ceil(StoragePainting::lineHeight(m_presentation.font)))};
}

// Only the compact title is guaranteed room, which lets a layout shrink the widget past the point
// where shownTitle() switches.
QSize DiskRunwayStatus::minimumSizeHint() const {
    return {static_cast<int>(
                std::ceil(DesignText::width(StoragePainting::text(m_presentation.compactTitle), m_presentation.font))),
            sizeHint().height()};
}

void DiskRunwayStatus::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Trailing, as the storage summary's used block aligns it; a compact
    // title that still does not fit is cut, never wrapped.
    StoragePainting::drawLine(painter, QRectF(rect()), shownTitle(), m_presentation.font,
                              DesignContext::shared().color(m_presentation.color), StoragePainting::Align::trailing);
}

void DiskRunwayStatus::toggleDetails() {
    if (m_showsDetails)
        closeDetails();
    else
        openDetails();
}

void DiskRunwayStatus::openDetails() {
    // The previous popup was only hidden, so it is disposed of here, and its card goes with it.
    if (m_popup) m_popup->deleteLater();
    auto* popup = new RunwayPopup(this, [this] { m_showsDetails = false; });
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new DiskRunwayCard(
        m_runway,
        [this](std::int64_t goal) {
            closeDetails();
            if (m_makeRoom) m_makeRoom(goal);
        },
        popup);
    layout->addWidget(m_card);
    m_popup = popup;
    // Must come before the placing below, which needs the popup's final width.
    popup->adjustSize();

    // Centred under the button: a 340 wide popup below a 200 wide button starts 70 to the left of
    // it.
    QPoint origin = mapToGlobal(QPoint((width() - popup->width()) / 2, height() + kPopupGap));
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        // Keeps the popup within the screen sideways. If the area runs from 0 to 1439, a 340 wide
        // popup starts at 1099 at most. The inner max keeps the upper bound from falling below the
        // lower one, which std::clamp requires, so a popup wider than the screen starts at its
        // left edge.
        origin.setX(
            std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() - popup->width())));
    }
    popup->move(origin);
    m_showsDetails = true;
    popup->show();
}

void DiskRunwayStatus::closeDetails() {
    m_showsDetails = false;
    // Hidden and not deleted, because the call may come from the card's own button inside this
    // popup.
    if (m_popup) m_popup->hide();
}

}  // namespace dravik
