/*
 * Turns the page's inputs into a presentation and spreads it over the heading row, chart, dates
 * and scrub bar. Control runs in a loop: a user's choice goes out through an action, the page
 * answers with setInputs, and present updates the widgets. The section doesn't change its own
 * selection or range in between. A flag raised before a step or a return to now carries the wish
 * to animate across that loop, and the next setInputs uses it up.
 */
#include "storage/views/StoryTimelineSection.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

#include "design/TXType.h"
#include "design/views/DesignAccessibility.h"
#include "design/views/DesignLabel.h"
#include "design/views/TXSegmentedControl.h"
#include "storage/views/StoragePainting.h"
#include "storage/views/StorageStoryTimelineChart.h"
#include "storage/views/StoryScrubBar.h"

namespace dravik {
namespace {

using namespace StoryTimelineSectionLayout;

// "Available capacity", read as a heading.
class SectionHeading : public DesignLabel, public AccessibleElement {
    Q_OBJECT
public:
    SectionHeading(const QString& text, QWidget* parent)
        : DesignLabel(text, TXType::rowTitle.withWeight(FontWeight::semibold), TXColor::text, parent) {
        setAccessibleName(text);
        setLines(Lines::single);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }
};

// Filled by position, so the order must match the fields of the chart's presentation. Points and
// selection come straight from the inputs; the detailed IDs and the comparison are derived.
StoryTimelineChartPresentation chartPresentation(const StoryTimelineSectionInputs& inputs,
                                                 const StoryTimelineSectionPresentation& p) {
    return {inputs.points, p.detailedIDs, p.compared, inputs.selectedPointID};
}

}  // namespace

StoryTimelineSection::StoryTimelineSection(StoryTimelineSectionInputs inputs, Actions actions, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_actions(std::move(actions)) {
    installDesignAccessibility();
    // Reads the member because the parameter has already been moved from. It must run before the
    // widgets below, which take their first content from it.
    m_presentation = storyTimelineSection(m_inputs);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(spacing));

    m_header = new QHBoxLayout;
    m_header->setSpacing(static_cast<int>(headerSpacing));
    m_header->addWidget(new SectionHeading(StoragePainting::text(m_presentation.title), this), 0, Qt::AlignVCenter);
    m_header->addStretch(1);
    m_pace = new DesignLabel({}, TXType::metadata.withWeight(FontWeight::semibold).withMonospacedDigits(),
                             TXColor::review, this);
    m_pace->setObjectName(QStringLiteral("pace"));
    m_pace->setLines(DesignLabel::Lines::single);
    m_pace->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_header->addWidget(m_pace, 0, Qt::AlignVCenter);
    column->addLayout(m_header);

    m_chart = new StorageStoryTimelineChart(chartPresentation(m_inputs, m_presentation),
                                            [this](const std::optional<std::string>& id) {
                                                // The animation flag isn't raised here, so a point
                                                // picked in the chart is shown without easing,
                                                // unlike one reached by a step button.
                                                if (m_actions.setSelectedPointID) m_actions.setSelectedPointID(id);
                                            },
                                            this);
    column->addWidget(m_chart);

    auto* dates = new QHBoxLayout;
    dates->setSpacing(0);
    m_firstDate = new DesignLabel({}, TXType::metadata, TXColor::secondary, this);
    m_lastDate = new DesignLabel({}, TXType::metadata, TXColor::secondary, this);
    m_firstDate->setLines(DesignLabel::Lines::single);
    m_firstDate->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_lastDate->setLines(DesignLabel::Lines::single);
    m_lastDate->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    dates->addWidget(m_firstDate);
    dates->addStretch(1);
    dates->addWidget(m_lastDate);
    column->addLayout(dates);

    // The index is read at the time of the click, so a step starts from the point now shown, not
    // from the one at construction. The cast to a signed type matters at the first point, where 0
    // - 1 has to be -1 and not wrap to a huge unsigned number.
    m_scrubBar = new StoryScrubBar(m_presentation.scrub,
                                   {.earlier = [this] { selectIn(static_cast<std::ptrdiff_t>(m_presentation.scrub.index) - 1); },
                                    .later = [this] { selectIn(static_cast<std::ptrdiff_t>(m_presentation.scrub.index) + 1); },
                                    .backToNow =
                                        [this] {
                                            // Raised before the action, since the page may call
                                            // setInputs before the action returns.
                                            m_animateNext = true;
                                            if (m_actions.setSelectedPointID) m_actions.setSelectedPointID(std::nullopt);
                                        }},
                                   this);
    column->addWidget(m_scrubBar);
    // The pace and date labels are still blank and there is no range control yet; this fills them
    // in. It touches the chart and the scrub bar too, so it has to follow their creation.
    present(false);
}

void StoryTimelineSection::setInputs(StoryTimelineSectionInputs inputs) {
    m_inputs = std::move(inputs);
    m_presentation = storyTimelineSection(m_inputs);
    // Reads and clears the flag in one go, so one step animates one update and later page changes
    // are applied at once.
    present(std::exchange(m_animateNext, false));
}

void StoryTimelineSection::selectIn(std::ptrdiff_t index) {
    const auto write = selectStoryPoint(m_inputs.points, index);
    // No result means there is nothing to select for this index. Returning before the flag is
    // raised keeps an unrelated later update from being animated.
    if (!write) return;
    m_animateNext = true;
    if (m_actions.setSelectedPointID) m_actions.setSelectedPointID(write->selectedID);
}

void StoryTimelineSection::present(bool animated) {
    m_pace->setVisible(m_presentation.paceText.has_value());
    m_pace->setText(StoragePainting::text(m_presentation.paceText.value_or(std::string())));
    // The control is rebuilt only when the options differ from those shown; otherwise it stays and
    // just gets the new selection. The comparison comes first so that the selection below goes to
    // the current control.
    if (m_presentation.rangeOptions != m_shownRanges) rebuildRangeControl();
    // The cast yields null when there is no control, so that case needs no check of its own.
    if (auto* control = dynamic_cast<TXSegmentedControl<StoryTimelineRange>*>(m_rangeControl))
        control->setSelection(m_presentation.range);
    m_chart->setPresentation(chartPresentation(m_inputs, m_presentation), animated);
    m_firstDate->setText(StoragePainting::text(m_presentation.firstDate));
    m_lastDate->setText(StoragePainting::text(m_presentation.lastDate));
    m_scrubBar->setPresentation(m_presentation.scrub);
}

void StoryTimelineSection::rebuildRangeControl() {
    if (m_rangeControl) {
        // It may be inside its own choice: deleted later.
        m_rangeControl->hide();
        // Choosing a range can lead through the action to setInputs and back here while the
        // control's callback is still running. Deleting it at once would destroy that callback
        // before its second action. Hiding it first removes it from view until the event loop
        // deletes it.
        m_rangeControl->deleteLater();
        m_rangeControl = nullptr;
    }
    // Recorded before the early return, so an empty list also counts as shown and isn't rebuilt on
    // each update.
    m_shownRanges = m_presentation.rangeOptions;
    if (m_shownRanges.empty()) return;
    std::vector<TXSegmentedControl<StoryTimelineRange>::Option> options;
    for (const auto& option : m_shownRanges) options.push_back({option.range, StoragePainting::text(option.title), {}});
    m_rangeControl = new TXSegmentedControl<StoryTimelineRange>(
        m_presentation.range, std::move(options), QString::fromUtf8(rangeLabel),
        [this](const StoryTimelineRange& range) {
            // The range goes out before the selection is cleared. The page may answer each call
            // with its own setInputs, so present can run twice for one choice.
            if (m_actions.setTimelineRange) m_actions.setTimelineRange(range);
            if (m_actions.setSelectedPointID) m_actions.setSelectedPointID(std::nullopt);
        },
        this);
    m_rangeControl->setObjectName(QStringLiteral("rangeControl"));
    // Added at the end of the header row, which puts a rebuilt control back in the same place,
    // after the pace.
    m_header->addWidget(m_rangeControl, 0, Qt::AlignVCenter);
}

}  // namespace dravik

#include "StoryTimelineSection.moc"
