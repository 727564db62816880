#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "storage/StoryTimelineRange.h"
#include "storage/StoryTimelineSectionPresentation.h"

class QHBoxLayout;

namespace dravik {

class DesignLabel;
class SegmentedControlBase;
class StorageStoryTimelineChart;
class StoryScrubBar;

// The Story's free-space timeline: "Available capacity" with the pace and
// the range control, the chart, the dates it spans and the scrub bar. Takes
// plain inputs from the page and writes only through `actions`: choosing a
// range sets the range and clears the selection; every selection (chart,
// step buttons, "Back to now") sets the page's selected point, absent for
// now. The page answers with new inputs. Main thread.
class StoryTimelineSection : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(StoryTimelineRange)> setTimelineRange;
        std::function<void(const std::optional<std::string>&)> setSelectedPointID;
    };

    StoryTimelineSection(StoryTimelineSectionInputs inputs, Actions actions, QWidget* parent = nullptr);
    // The page changed; parts are updated in place, so the chart keeps its
    // hover and a step eases from where it was.
    void setInputs(StoryTimelineSectionInputs inputs);

    const StoryTimelineSectionPresentation& presentation() const { return m_presentation; }
    StorageStoryTimelineChart* chart() const { return m_chart; }
    StoryScrubBar* scrubBar() const { return m_scrubBar; }
    // Absent with fewer than two ranges.
    SegmentedControlBase* rangeControl() const { return m_rangeControl; }
    DesignLabel* paceLabel() const { return m_pace; }

private:
    void present(bool animated);
    void rebuildRangeControl();
    // The point `index` in the visible points, eased.
    void selectIn(std::ptrdiff_t index);

    StoryTimelineSectionInputs m_inputs;
    Actions m_actions;
    StoryTimelineSectionPresentation m_presentation;
    bool m_animateNext = false;
    DesignLabel* m_pace = nullptr;
    SegmentedControlBase* m_rangeControl = nullptr;
    std::vector<StoryTimelineSectionPresentation::RangeOption> m_shownRanges;
    StorageStoryTimelineChart* m_chart = nullptr;
    DesignLabel* m_firstDate = nullptr;
    DesignLabel* m_lastDate = nullptr;
    StoryScrubBar* m_scrubBar = nullptr;
    QHBoxLayout* m_header = nullptr;
};

}  // namespace dravik
