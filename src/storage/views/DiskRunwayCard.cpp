/*
 * Builds the disk runway card in the constructor, as a fixed-width column of labels, an optional
 * chart and an optional button. diskRunwayCard first turns the runway into a presentation, which
 * decides the optional parts that are created; the chart alone also takes the runway itself.
 * Clicking the button passes the presented goal to the makeRoom callback. paintEvent fills only
 * the background, and the child widgets draw the rest.
 */
#include "storage/views/DiskRunwayCard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/TessikButton.h"
#include "storage/views/DiskRunwayChart.h"
#include "storage/views/StoragePainting.h"

namespace dravik {
namespace {

using namespace DiskRunwayCardLayout;

// "Early estimate" on a soft red capsule.
class EarlyEstimateBadge : public QWidget {
public:
    // The help text serves twice, as tooltip and as accessible description, so it does not depend
    // on hovering. The Fixed policy holds the capsule to the size computed from its text.
    EarlyEstimateBadge(const DiskRunwayCardPresentation::Badge& badge, QWidget* parent)
        : QWidget(parent), m_text(StoragePainting::text(badge.text)) {
        setToolTip(plainToolTip(StoragePainting::text(badge.help)));
        setAccessibleName(m_text);
        setAccessibleDescription(StoragePainting::text(badge.help));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        DesignContext::repaintOnChange(this);
    }
    QSize sizeHint() const override {
        // Rounded up because widget sizes are whole numbers: cutting 70.2 down to 70 would leave
        // the text and its padding short of room.
        return {static_cast<int>(std::ceil(DesignText::width(m_text, badgeFont) + 2 * badgeHorizontalPadding)),
                static_cast<int>(std::ceil(StoragePainting::lineHeight(badgeFont) + 2 * badgeVerticalPadding))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DesignContext& context = DesignContext::shared();
        StoragePainting::fillCapsule(painter, rect(), context.color(TXColor::reviewSoft));
        StoragePainting::drawLine(painter, QRectF(rect()), m_text, badgeFont, context.color(TXColor::review),
                                  StoragePainting::Align::centre);
    }

private:
    QString m_text;
};

}  // namespace

DiskRunwayCard::DiskRunwayCard(const DiskRunway& runway, MakeRoom makeRoom, QWidget* parent)
    : QWidget(parent), m_presentation(diskRunwayCard(runway)) {
    setFixedWidth(static_cast<int>(DiskRunwayCardLayout::width));
    const int inner = static_cast<int>(DiskRunwayCardLayout::width - 2 * padding);
    // Layouts and widgets made with new belong to the card through their parent or the layout they
    // join, so none is deleted by hand.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(static_cast<int>(spacing));

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    // Pointer and length are passed together, so the caption need not end in a null character.
    auto* caption = new DesignLabel(QString::fromUtf8(DiskRunwayCardLayout::caption.data(),
                                                      static_cast<qsizetype>(DiskRunwayCardLayout::caption.size())),
                                    captionFont, TXColor::secondary, this);
    caption->setLines(DesignLabel::Lines::single);
    // The stretch gives the caption all the spare width, which pushes the badge, when there is
    // one, to the far end.
    header->addWidget(caption, 1);
    if (m_presentation.badge) header->addWidget(new EarlyEstimateBadge(*m_presentation.badge, this));
    column->addLayout(header);

    auto* headlines = new QVBoxLayout;
    headlines->setSpacing(4);
    auto* headline = new DesignLabel(StoragePainting::text(m_presentation.headline), headlineFont,
                                     m_presentation.headlineColor, this);
    headline->setObjectName("headline");
    headline->setLines(DesignLabel::Lines::single);
    headlines->addWidget(headline);
    auto* subheadline =
        new DesignLabel(StoragePainting::text(m_presentation.subheadline), TXType::secondary, TXColor::secondary, this);
    subheadline->setObjectName("subheadline");
    subheadline->setMaximumTextWidth(inner);
    headlines->addWidget(subheadline);
    column->addLayout(headlines);

    if (m_presentation.showsChart) {
        m_chart = new DiskRunwayChart(runway, this);
        column->addWidget(m_chart);
    }
    if (m_presentation.explanation) {
        auto* explanation = new DesignLabel(StoragePainting::text(*m_presentation.explanation), TXType::metadata,
                                            TXColor::secondary, this);
        explanation->setObjectName("explanation");
        explanation->setMaximumTextWidth(inner);
        column->addWidget(explanation);
    }
    if (const auto& action = m_presentation.action) {
        m_button = tessikPrimaryAction(StoragePainting::text(action->title), this);
        m_button->setSymbol(StoragePainting::text(action->symbol));
        m_button->setToolTip(plainToolTip(StoragePainting::text(action->help)));
        m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Copied out so the click handler holds its own number and not a reference to a local of
        // this constructor.
        const std::int64_t goal = action->goal;
        // An empty callback is allowed; the button is still shown, and a click then does nothing.
        connect(m_button, &TessikButton::clicked, this, [makeRoom = std::move(makeRoom), goal] {
            if (makeRoom) makeRoom(goal);
        });
        column->addWidget(m_button);
    }
    DesignContext::repaintOnChange(this);
}

void DiskRunwayCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Qt paints a parent before its children, so this fill lies beneath the labels, chart and
    // button.
    painter.fillRect(rect(), DesignContext::shared().color(TXColor::surfaceRaised));
}

}  // namespace dravik
