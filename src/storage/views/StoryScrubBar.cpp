/*
 * Lays out two step buttons around a two-line summary, with a trailing text and a link at the far
 * end. The constructor builds the parts with placeholder content, and setPresentation then fills
 * them in, both the first time and on later updates. Clicks are only passed to the callbacks: the
 * bar doesn't move to another point itself, so its owner must call setPresentation with the
 * result.
 */
#include "storage/views/StoryScrubBar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "design/TXType.h"
#include "design/views/DesignAccessibility.h"
#include "design/views/DesignLabel.h"
#include "design/views/TessikLinkButton.h"
#include "storage/views/StoragePainting.h"
#include "storage/views/StoryStepButton.h"

namespace dravik {
namespace {

using namespace StoryTimelineSectionLayout;

// The shown point's two lines, read as one element.
class ScrubSummary : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // The widget has no text of its own; setPresentation gives it the accessible name that stands
    // for both lines.
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }
};

}  // namespace

StoryScrubBar::StoryScrubBar(const StoryScrubBarPresentation& presentation, Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    installDesignAccessibility();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(static_cast<int>(scrubSpacing));

    // Both step buttons start disabled; the setPresentation call at the end of the constructor
    // enables those that have somewhere to go.
    m_earlier = new StoryStepButton(QStringLiteral("chevron.left"), QString::fromUtf8(earlierLabel), true, this);
    m_later = new StoryStepButton(QStringLiteral("chevron.right"), QString::fromUtf8(laterLabel), true, this);
    // Each callback may be empty, in which case the click does nothing.
    connect(m_earlier, &QAbstractButton::clicked, this, [this] {
        if (m_actions.earlier) m_actions.earlier();
    });
    connect(m_later, &QAbstractButton::clicked, this, [this] {
        if (m_actions.later) m_actions.later();
    });

    m_summary = new ScrubSummary(this);
    m_summary->setObjectName(QStringLiteral("scrubSummary"));
    auto* lines = new QVBoxLayout(m_summary);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    m_moment = new DesignLabel({}, TXType::rowTitle.withWeight(FontWeight::semibold).withMonospacedDigits(),
                               TXColor::text, m_summary);
    m_moment->setLines(DesignLabel::Lines::single);
    m_moment->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_detail = new DesignLabel({}, TXType::metadata.withMonospacedDigits(), TXColor::secondary, m_summary);
    m_detail->setLines(DesignLabel::Lines::single);
    m_detail->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    lines->addWidget(m_moment);
    lines->addWidget(m_detail);

    m_trailing = new DesignLabel({}, TXType::metadata, TXColor::tertiary, this);
    m_trailing->setLines(DesignLabel::Lines::single);
    m_trailing->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_backToNow = new TessikLinkButton(QString::fromUtf8(backToNow), this);
    connect(m_backToNow, &QAbstractButton::clicked, this, [this] {
        if (m_actions.backToNow) m_actions.backToNow();
    });

    row->addWidget(m_earlier, 0, Qt::AlignVCenter);
    row->addWidget(m_summary, 0, Qt::AlignVCenter);
    row->addWidget(m_later, 0, Qt::AlignVCenter);
    // The layout still puts its own spacing once between the widgets on either side of this gap,
    // so that amount is taken off. With a spacing of 12 and a minimum of 20, for example, 8 is
    // added here and the total is 20. The spacing must already be set when this line reads it.
    row->addSpacing(static_cast<int>(scrubTrailingMinimum) - row->spacing());
    row->addStretch(1);
    row->addWidget(m_trailing, 0, Qt::AlignVCenter);
    row->addWidget(m_backToNow, 0, Qt::AlignVCenter);
    // Comes last because it writes to the widgets made above.
    setPresentation(presentation);
}

// Safe to repeat on a live bar, since each part is overwritten in place and none is created or
// removed.
void StoryScrubBar::setPresentation(const StoryScrubBarPresentation& p) {
    m_earlier->setDisabled(!p.earlierEnabled);
    m_later->setDisabled(!p.laterEnabled);
    m_moment->setText(StoragePainting::text(p.moment));
    m_detail->setText(StoragePainting::text(p.detail));
    m_summary->setAccessibleName(StoragePainting::text(p.accessibilityLabel));
    // A hint and a free-space change share one label, so each branch sets text, font and colour;
    // leaving one out would keep the look of the previous state. Without a hint or a change the
    // label is blank.
    if (p.hint) {
        m_trailing->setText(StoragePainting::text(*p.hint));
        m_trailing->setFontSpec(TXType::metadata);
        m_trailing->setColor(TXColor::tertiary);
    } else {
        m_trailing->setText(StoragePainting::text(p.freeChange.value_or(std::string())));
        m_trailing->setFontSpec(TXType::metadata.withWeight(FontWeight::semibold).withMonospacedDigits());
        m_trailing->setColor(TXColor::secondary);
    }
    // The link is tied to the hint, not to the change: it shows whenever there is no hint, even if
    // the trailing text is empty.
    m_backToNow->setVisible(!p.hint);
}

}  // namespace dravik

#include "StoryScrubBar.moc"
