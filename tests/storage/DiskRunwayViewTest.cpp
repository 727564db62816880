/*
 * Checks what a forecast looks like on screen, from plain presentation values up to live Qt
 * widgets. The first tests turn hand-made runways into texts, colours and chart coordinates
 * without creating a widget. The widget tests then build the status and card from one shared
 * filling runway, and follow a click from the status to its popup, the card's button and the
 * callback that receives the goal. The last test renders cards to image files.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "RunwayFixtures.h"
#include "core/DateStyles.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignToolTip.h"
#include "design/views/TessikButton.h"
#include "storage/DiskRunwayPresentation.h"
#include "storage/views/DiskRunwayCard.h"
#include "storage/views/DiskRunwayChart.h"
#include "storage/views/DiskRunwayStatus.h"

namespace dravik {
namespace {

using test::GB;
using test::kDay;
using test::kStart;
using Alignment = DiskRunwayChartGeometry::AxisLabel::Alignment;

// Matches the line in the fixtures below, so coordinates and goals can be worked out from 20 GB.
constexpr std::int64_t kLine = 20 * GB;

// Daily readings of these free bytes, oldest first, on a 500 GB disk.
std::vector<CapacitySample> freeDays(const std::vector<std::int64_t>& available) {
    // Takes free bytes, unlike the helpers that take used ones, because the chart plots free
    // space.
    std::vector<CapacitySample> out;
    for (std::size_t i = 0; i < available.size(); ++i)
        out.push_back({kStart + static_cast<double>(i) * kDay, "disk-A", 500 * GB, available[i]});
    return out;
}

// Nothing is forecast here: state, pace and free bytes are taken as given and need not agree with
// each other. The 12 days and 11 stretches are enough to keep the early-estimate badge away unless
// a test lowers them.
DiskRunway runway(DiskRunway::State state, std::optional<std::int64_t> pace, std::int64_t available = 100 * GB,
                  std::vector<CapacitySample> history = {}) {
    DiskRunway r;
    r.state = state;
    r.paceBytesPerDay = pace;
    r.available = available;
    r.lowSpaceLine = kLine;
    r.observedDays = 12;
    r.observedStretches = 11;
    r.history = std::move(history);
    return r;
}

// Needs a runway with at least one reading, since back() on an empty vector is undefined.
Date newestOf(const DiskRunway& r) { return r.history.back().capturedAt; }

// --- Status and card --------------------------------------------------------

TEST(DiskRunwayViewStatus, UrgentBelowThirtyDaysAndWhenLow) {
    struct Case {
        DiskRunway::State state;
        bool urgent;
        std::string title;
        std::string compact;
    };
    const Date soon = kStart + 29 * kDay;
    // Days 29 and 30 read the same, as both round to 4 weeks, so only the colour and weight show
    // where urgency starts. The date is the same in both rows, which proves that the day count
    // decides.
    const std::vector<Case> cases{
        {DiskRunway::FillingUp{29, soon}, true, "Runs low in about 4 weeks", "Low in ~4 weeks"},
        {DiskRunway::FillingUp{30, soon}, false, "Runs low in about 4 weeks", "Low in ~4 weeks"},
        {DiskRunway::Low{}, true, "Running low now", "Running low"},
        {DiskRunway::Steady{}, false, "Holding steady", "Holding steady"},
        {DiskRunway::Learning{}, false, "Learning your pace", "Learning pace"},
    };
    for (const auto& c : cases) {
        const auto p = diskRunwayStatus(runway(c.state, std::nullopt));
        SCOPED_TRACE(c.title);
        EXPECT_EQ(p.isUrgent, c.urgent);
        EXPECT_EQ(p.color, c.urgent ? TXColor::review : TXColor::secondary);
        EXPECT_EQ(p.font.weight, c.urgent ? FontWeight::semibold : FontWeight::regular);
        EXPECT_TRUE(p.font.monospacedDigits);
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(p.compactTitle, c.compact);
        EXPECT_EQ(p.accessibilityLabel, "Disk Runway: " + c.title);
    }
    const auto p = diskRunwayStatus(runway(DiskRunway::Low{}, std::nullopt));
    EXPECT_EQ(p.toolTip, "Disk Runway: how long your free space lasts at the pace this disk fills");
    EXPECT_EQ(p.accessibilityHint, "Shows the forecast and how it is worked out");
}

TEST(DiskRunwayViewCard, TextsByState) {
    struct Case {
        std::string name;
        DiskRunway runway;
        std::string headline;
        std::string subheadline;
        std::optional<std::string> explanation;
        std::optional<std::string> button;
        std::optional<std::string> help;
    };
    // The default date stands for an unknown one, so the text says "in a few days"; the next
    // runway carries a date and names it.
    DiskRunway learning = runway(DiskRunway::Learning{}, std::nullopt, 100 * GB, freeDays({100 * GB}));
    DiskRunway ready = runway(DiskRunway::Learning{kStart + 3 * kDay}, std::nullopt);
    // The goal is 30 days at 1 GB plus the line of 20 GB minus 40 GB free, which is 10 GB. One day
    // later, at 30, no goal exists and the button must go.
    DiskRunway filling29 = runway(DiskRunway::FillingUp{29, kStart + 29 * kDay}, 1 * GB, 40 * GB);
    DiskRunway filling30 = runway(DiskRunway::FillingUp{30, kStart + 30 * kDay}, 1 * GB, 50 * GB);
    // Without a pace a month can't be worked out, so the button and its help speak of getting back
    // above the line instead.
    DiskRunway lowNoPace = runway(DiskRunway::Low{}, std::nullopt, 5 * GB);
    // A positive pace of 50 MB keeps the "Over a year" headline but is too small to be quoted in
    // the explanation; 150 MB is quoted.
    DiskRunway steadySlow = runway(DiskRunway::Steady{}, 50'000'000, 300 * GB);
    DiskRunway steadyFast = runway(DiskRunway::Steady{}, 150'000'000, 300 * GB);
    // One cleanup and several differ in verb and pronoun as well as in number, so both forms are
    // tried.
    steadyFast.cleanupCount = 1;
    steadyFast.cleanupBytes = 12 * GB;
    DiskRunway steadyFlat = runway(DiskRunway::Steady{}, 0, 300 * GB);
    steadyFlat.cleanupCount = 3;
    steadyFlat.cleanupBytes = 30 * GB;
    DiskRunway unsteady = runway(DiskRunway::Unsteady{}, std::nullopt);
    // A day count of 0 turns into words instead of "0 days". The goal is 150 + 20 − 22, or 148 GB,
    // which is rounded up to 150.
    DiskRunway lessThanADay = runway(DiskRunway::FillingUp{0, kStart}, 5 * GB, 22 * GB);

    const std::vector<Case> cases{
        {"learning", learning, "Learning your pace",
         "Dravik notes this disk\u2019s free space each day it runs. Your first forecast is ready in a few days.",
         std::nullopt, std::nullopt, std::nullopt},
        {"learning, ready known", ready, "Learning your pace",
         "Dravik notes this disk\u2019s free space each day it runs. Your first forecast is ready around Jan 18.",
         std::nullopt, std::nullopt, std::nullopt},
        {"filling 29", filling29, "About 4 weeks", "until free space drops below 20 GB, around Feb 13.",
         "This disk fills about 1 GB a day when left alone, from 12 days of readings.",
         "Make room for a month \u00b7 10 GB", "Plan a cleanup that gives this disk about a month of room"},
        {"filling 30", filling30, "About 4 weeks", "until free space drops below 20 GB, around Feb 14.",
         "This disk fills about 1 GB a day when left alone, from 12 days of readings.", std::nullopt, std::nullopt},
        {"filling, under a day", lessThanADay, "Less than a day", "until free space drops below 20 GB, around Jan 15.",
         "This disk fills about 5 GB a day when left alone, from 12 days of readings.",
         "Make room for a month \u00b7 150 GB", "Plan a cleanup that gives this disk about a month of room"},
        {"low without pace", lowNoPace, "Running low now",
         "Only 5 GB free. Below 20 GB, updates may not install and apps can slow down.", std::nullopt,
         "Make room for 25 GB", "Plan a cleanup that gets this disk back above 20 GB free"},
        {"steady, slow pace", steadySlow, "Over a year of room", "At this pace, 300 GB free lasts well over a year.",
         "From 12 days of readings.", std::nullopt, std::nullopt},
        {"steady, one cleanup", steadyFast, "Over a year of room", "At this pace, 300 GB free lasts well over a year.",
         "This disk fills about 150 MB a day when left alone, from 12 days of readings. One cleanup (12 GB) is left "
         "out, so it doesn\u2019t hide the pace.",
         std::nullopt, std::nullopt},
        {"steady, flat", steadyFlat, "Holding steady", "Free space hasn\u2019t been shrinking lately.",
         "From 12 days of readings. 3 cleanups (30 GB) are left out, so they don\u2019t hide the pace.", std::nullopt,
         std::nullopt},
        {"unsteady", unsteady, "Too changeable to forecast",
         "Free space has been rising and falling by too much from day to day to see a steady pace.", std::nullopt,
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = diskRunwayCard(c.runway);
        EXPECT_EQ(p.headline, c.headline);
        EXPECT_EQ(p.subheadline, c.subheadline);
        EXPECT_EQ(p.explanation, c.explanation);
        EXPECT_EQ(p.action.has_value(), c.button.has_value());
        // The check above doesn't stop the test on failure, so both sides are tested again before
        // they are dereferenced.
        if (p.action && c.button) {
            EXPECT_EQ(p.action->title, *c.button);
            EXPECT_EQ(p.action->help, *c.help);
            // The callback hands on this number, so it has to be the forecast's own goal and not
            // one read back from the rounded title.
            EXPECT_EQ(p.action->goal, *c.runway.monthGoalBytes());
            EXPECT_EQ(p.action->symbol, "arrow.right");
        }
        EXPECT_EQ(p.headlineColor, isUrgent(c.runway) ? TXColor::review : TXColor::text);
    }
}

TEST(DiskRunwayViewCard, BadgeObservedDaysAndChart) {
    struct Case {
        double observedDays;
        int stretches;
        std::optional<std::int64_t> pace;
        bool badge;
        std::string observed;
    };
    // The badge needs a pace and either fewer than 7 days or fewer than 3 stretches. It compares
    // the unrounded days: 6.9 reads "7 days" and still has the badge. The text rounds halves up
    // and never goes below 1 day, so 0 gives "1 day".
    const std::vector<Case> cases{
        {1.4, 1, 1 * GB, true, "1 day of readings"},
        {1.5, 1, 1 * GB, true, "2 days of readings"},
        {0, 0, 1 * GB, true, "1 day of readings"},
        {6.9, 6, 1 * GB, true, "7 days of readings"},
        {7, 2, 1 * GB, true, "7 days of readings"},  // too few stretches
        {7, 3, 1 * GB, false, "7 days of readings"},
        {3, 2, std::nullopt, false, "3 days of readings"},  // no pace, no estimate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.observedDays);
        DiskRunway r = runway(DiskRunway::Steady{}, c.pace);
        r.observedDays = c.observedDays;
        r.observedStretches = c.stretches;
        const auto p = diskRunwayCard(r);
        EXPECT_EQ(p.observedDescription, c.observed);
        ASSERT_EQ(p.badge.has_value(), c.badge);
        if (p.badge) {
            EXPECT_EQ(p.badge->text, "Early estimate");
            EXPECT_EQ(p.badge->help, "Based on only " + c.observed + ". It settles as Dravik sees more days.");
        }
    }
    // A single reading gives no line to draw; two are the least that show a chart.
    EXPECT_FALSE(diskRunwayCard(runway(DiskRunway::Steady{}, 0, 1, freeDays({1}))).showsChart);
    EXPECT_TRUE(diskRunwayCard(runway(DiskRunway::Steady{}, 0, 1, freeDays({1, 2}))).showsChart);
}

// --- Chart geometry -----------------------------------------------------------

TEST(DiskRunwayViewChart, TwoReadingsSpanTheWidth) {
    const DiskRunway r = runway(DiskRunway::Steady{}, 0, 90 * GB, freeDays({100 * GB, 90 * GB}));
    // The arguments are the width, the height and the current time. Passing a fixed time keeps the
    // result independent of the day the test runs.
    const auto g = diskRunwayChartGeometry(r, 300, 112, kStart);
    // 20 of the 112 units of height are kept for the axis labels below the plot.
    EXPECT_EQ(g.plotHeight, 92);
    EXPECT_DOUBLE_EQ(g.span, kDay);
    ASSERT_EQ(g.points.size(), 2u);
    EXPECT_DOUBLE_EQ(g.points[0].x, 0);
    EXPECT_DOUBLE_EQ(g.points[1].x, 300);
    // The top is 15% above the largest value, so the highest point stays clear of the edge.
    EXPECT_DOUBLE_EQ(g.top, 1.15 * 100 * GB);
    // Heights are measured downwards from the top: 100 of 115 GB lies at about 12, and 0 bytes
    // would lie at 92.
    EXPECT_DOUBLE_EQ(g.points[0].y, (1 - 1 / 1.15) * 92);
    EXPECT_DOUBLE_EQ(g.lineY, (1 - 20.0 / 115) * 92);
    EXPECT_FALSE(g.projectionEnd);
    EXPECT_FALSE(g.projection);
    EXPECT_EQ(g.lowLegend, "Low at 20 GB");
    // The newest reading is at 300, but half of a 64-wide label must fit on its right, so the
    // centre stops at 300 − 32.
    EXPECT_DOUBLE_EQ(g.nowX, 268);
    const std::vector<DiskRunwayChartGeometry::AxisLabel> axis{
        {"Jan 15", 0, Alignment::leading, TXColor::secondary},
        {"Today", 236, Alignment::centre, TXColor::secondary},
    };
    EXPECT_EQ(g.axis, axis);
    // Too narrow for the start label: nowX − 64 is not above 0.
    const auto narrow = diskRunwayChartGeometry(r, 96, 112, kStart);
    // Here nowX is 96 − 32, which leaves exactly 0 units for the start label, and that isn't
    // enough.
    EXPECT_DOUBLE_EQ(narrow.nowX, 64);
    ASSERT_EQ(narrow.axis.size(), 1u);
    EXPECT_EQ(narrow.axis[0].text, "Today");
}

TEST(DiskRunwayViewChart, ProjectionEndsOnTheLineOrAtTheCap) {
    // Far off: the projection stops 45 days after the newest reading,
    // above the line.
    DiskRunway far =
        runway(DiskRunway::FillingUp{200, Date()}, 1 * GB, 220 * GB, freeDays({222 * GB, 221 * GB, 220 * GB}));
    // Set in a second step because the date depends on the newest reading, which exists only once
    // the history is in the runway.
    std::get<DiskRunway::FillingUp>(far.state).lowAround = newestOf(far) + 200 * kDay;
    const auto g = diskRunwayChartGeometry(far, 300, 112, kStart);
    ASSERT_TRUE(g.projectionEnd);
    EXPECT_EQ(*g.projectionEnd, newestOf(far) + 45 * kDay);
    ASSERT_TRUE(g.projection);
    EXPECT_EQ(g.projection->from, g.points.back());
    EXPECT_DOUBLE_EQ(g.projection->to.x, 300);
    // 45 days at 1 GB take 220 GB down to 175 GB, still far above the line of 20.
    EXPECT_DOUBLE_EQ(g.projection->to.y, g.y(175 * GB));
    // A smaller y is higher up, so this says that the projection ends above the line.
    EXPECT_LT(g.projection->to.y, g.lineY);
    // The newest reading sits near the left, too close for a start label.
    ASSERT_EQ(g.axis.size(), 2u);
    // The end label takes the last 64 units, 300 − 64 = 236, and names the capped date, not the
    // day on which space runs low.
    EXPECT_EQ(g.axis[1], (DiskRunwayChartGeometry::AxisLabel{DateStyles::monthAndDay(newestOf(far) + 45 * kDay), 236,
                                                             Alignment::trailing, TXColor::review}));

    // Close: it ends on the line at lowAround.
    DiskRunway near = runway(DiskRunway::FillingUp{3, Date()}, 2 * GB, 26 * GB, freeDays({30 * GB, 28 * GB, 26 * GB}));
    // Three days at 2 GB use up the 6 GB above the line, so date and pace agree and the end must
    // meet the line.
    std::get<DiskRunway::FillingUp>(near.state).lowAround = newestOf(near) + 3 * kDay;
    const auto n = diskRunwayChartGeometry(near, 300, 112, kStart);
    ASSERT_TRUE(n.projection);
    // The end value is computed through day fractions and a pace, so a tiny rounding difference is
    // allowed.
    EXPECT_NEAR(n.projection->to.y, n.lineY, 1e-9);
    EXPECT_DOUBLE_EQ(n.projection->to.x, 300);
    EXPECT_EQ(n.axis.back().text, DateStyles::monthAndDay(newestOf(near) + 3 * kDay));
}

TEST(DiskRunwayViewChart, NoProjectionWithoutFillingUp) {
    const auto history = freeDays({100 * GB, 90 * GB});
    for (const DiskRunway::State& state : std::vector<DiskRunway::State>{
             DiskRunway::Steady{}, DiskRunway::Low{}, DiskRunway::Learning{}, DiskRunway::Unsteady{}}) {
        // The pace is positive in all four states, which shows that the state and not the pace
        // brings the projection.
        const auto g = diskRunwayChartGeometry(runway(state, 1 * GB, 90 * GB, history), 300, 112, kStart);
        EXPECT_FALSE(g.projectionEnd);
        EXPECT_FALSE(g.projection);
        for (const auto& label : g.axis) EXPECT_NE(label.alignment, Alignment::trailing) << label.text;
    }
}

TEST(DiskRunwayViewChart, DegenerateHistoriesStayFinite) {
    // Readings 10 seconds apart are spread over 60 seconds.
    DiskRunway close = runway(DiskRunway::Steady{}, 0, 90 * GB,
                              {{kStart, "disk-A", 500 * GB, 100 * GB}, {kStart + 10, "disk-A", 500 * GB, 90 * GB}});
    const auto c = diskRunwayChartGeometry(close, 300, 112, kStart);
    EXPECT_DOUBLE_EQ(c.span, 60);
    // 10 of 60 seconds is a sixth of the 300 units. Without the shortest span, readings at the
    // same instant would divide by 0.
    EXPECT_DOUBLE_EQ(c.points[1].x, 50);

    // One reading far above the rest and the line sets the top.
    const auto peak = diskRunwayChartGeometry(
        runway(DiskRunway::Steady{}, 0, 50 * GB, freeDays({50 * GB, 400 * GB, 50 * GB})), 300, 112, kStart);
    EXPECT_DOUBLE_EQ(peak.top, 1.15 * 400 * GB);
    // The margin above the peak keeps it off the upper edge: it sits at about 12 of 92.
    EXPECT_GT(peak.points[1].y, 0);

    // Empty: the span starts now; with a line of 0 the top is 1.15.
    DiskRunway empty = runway(DiskRunway::Learning{}, std::nullopt, 0);
    // Clears the last value that could set the scale, leaving the built-in minimum of one byte
    // times 1.15.
    empty.lowSpaceLine = 0;
    const auto e = diskRunwayChartGeometry(empty, 300, 112, kStart);
    EXPECT_EQ(e.start, kStart);
    EXPECT_DOUBLE_EQ(e.span, 60);
    EXPECT_DOUBLE_EQ(e.top, 1.15);
    EXPECT_DOUBLE_EQ(e.lineY, 92);
    EXPECT_TRUE(e.points.empty());
    EXPECT_FALSE(e.newest);
    // Without a reading the label falls back to the left limit, half its width from the edge.
    EXPECT_DOUBLE_EQ(e.nowX, 32);
    ASSERT_EQ(e.axis.size(), 1u);  // no start label without readings
    empty.lowSpaceLine = kLine;
    // With no readings at all, the line alone sets the scale.
    EXPECT_DOUBLE_EQ(diskRunwayChartGeometry(empty, 300, 112, kStart).top, 1.15 * kLine);

    // Readings of 0 bytes and a line of 0 would make the top 0.
    DiskRunway zeros = runway(DiskRunway::Low{}, std::nullopt, 0, freeDays({0, 0}));
    // Two real readings this time, so their heights are divided by the top as well; a top of 0
    // would turn 0 / 0 into not a number.
    zeros.lowSpaceLine = 0;
    const auto z = diskRunwayChartGeometry(zeros, 300, 112, kStart);
    EXPECT_DOUBLE_EQ(z.top, 1.15);
    EXPECT_DOUBLE_EQ(z.points[0].y, 92);

    // Narrower than two labels: nowX is w − 32, never undefined.
    for (double w : {0.0, 40.0, 63.0}) {
        const auto g = diskRunwayChartGeometry(close, w, 112, kStart);
        EXPECT_DOUBLE_EQ(g.nowX, w - 32) << w;
    }
}

TEST(DiskRunwayViewChart, HugePaceSaturatesTheProjectedFall) {
    DiskRunway r = runway(DiskRunway::FillingUp{40, Date()}, std::numeric_limits<std::int64_t>::max(), 100 * GB,
                          freeDays({200 * GB, 100 * GB}));
    std::get<DiskRunway::FillingUp>(r.state).lowAround = newestOf(r) + 40 * kDay;
    const auto g = diskRunwayChartGeometry(r, 300, 112, kStart);
    ASSERT_TRUE(g.projection);
    // The fall is far beyond 64 bits; the end sits on the bottom edge.
    EXPECT_DOUBLE_EQ(g.projection->to.y, 92);
    // A finite x matters as well, since the end point is used for drawing.
    EXPECT_TRUE(std::isfinite(g.projection->to.x));
}

// --- Widgets ----------------------------------------------------------------------

DiskRunway fillingRunway() {
    // The figures fit together: 12 days at 2 GB take 44 GB down to the line of 20. The goal is 60
    // + 20 − 44, or 36 GB, rounded up to 40.
    DiskRunway r = runway(DiskRunway::FillingUp{12, Date()}, 2 * GB, 44 * GB,
                          freeDays({70 * GB, 66 * GB, 63 * GB, 58 * GB, 55 * GB, 52 * GB, 49 * GB, 47 * GB, 44 * GB}));
    std::get<DiskRunway::FillingUp>(r.state).lowAround = newestOf(r) + 12 * kDay;
    r.observedDays = 8;
    r.observedStretches = 8;
    r.cleanupCount = 1;
    r.cleanupBytes = 14 * GB;
    return r;
}

TEST(DiskRunwayViewWidgets, NarrowStatusShowsTheCompactTitle) {
    test::DesignScope design;
    DiskRunwayStatus status(fillingRunway(), {});
    // The preferred size is exactly what the full title needs, so one unit less has to switch to
    // the short one.
    status.resize(status.sizeHint());
    EXPECT_EQ(status.shownTitle(), "Runs low in 12 days");
    status.resize(status.sizeHint().width() - 1, status.height());
    EXPECT_EQ(status.shownTitle(), "Low in 12 days");
    // The smallest width must allow for the short title, or a layout could never shrink the widget
    // far enough to show it.
    EXPECT_LT(status.minimumSizeHint().width(), status.sizeHint().width());
    EXPECT_EQ(status.sizeHint().height(), status.minimumSizeHint().height());  // one line either way
    EXPECT_EQ(status.accessibleName(), "Disk Runway: Runs low in 12 days");
    EXPECT_EQ(status.accessibleDescription(), "Shows the forecast and how it is worked out");
}

TEST(DiskRunwayViewWidgets, MakeRoomClosesThePopupBeforeHandingOn) {
    test::DesignScope design;
    QWidget window;
    std::vector<std::int64_t> goals;
    // Starts as true so that the later check also fails if the callback never runs.
    bool popupWasOpen = true;
    // Declared before the widget is created because the callback captures the variable by
    // reference and needs the finished pointer when it runs. The window becomes the parent and
    // deletes the widget.
    DiskRunwayStatus* status = nullptr;
    status = new DiskRunwayStatus(
        fillingRunway(),
        [&](std::int64_t goal) {
            goals.push_back(goal);
            // Recorded inside the callback: looking only afterwards couldn't tell whether the
            // popup closed before or after the goal was handed on.
            popupWasOpen = status->showsDetails() || status->popup()->isVisible();
        },
        &window);
    window.resize(400, 100);
    window.show();
    QTest::mouseClick(status, Qt::LeftButton);
    // Stops the test here if the popup didn't open, since the card is dereferenced further down.
    ASSERT_TRUE(status->showsDetails());
    ASSERT_TRUE(status->card());
    EXPECT_TRUE(status->popup()->isVisible());
    EXPECT_EQ(status->popup()->width(), 340);
    // The popup opens below the status: its top is compared with the lower edge of the widget in
    // screen coordinates.
    EXPECT_GE(status->popup()->y(), status->mapToGlobal(QPoint(0, status->height())).y());

    TessikButton* button = status->card()->makeRoomButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->title(), "Make room for a month \u00b7 40 GB");
    button->click();
    // One entry means one call for one click, and with the goal in bytes.
    EXPECT_EQ(goals, std::vector<std::int64_t>{40 * GB});
    EXPECT_FALSE(popupWasOpen);
    EXPECT_FALSE(status->showsDetails());
}

TEST(DiskRunwayViewWidgets, AClickOutsideClosesThePopup) {
    test::DesignScope design;
    QWidget window;
    auto* status = new DiskRunwayStatus(fillingRunway(), {}, &window);
    window.resize(400, 100);
    window.show();
    status->click();
    ASSERT_TRUE(status->popup()->isVisible());
    // The point has negative coordinates, so it lies outside the popup although the event is sent
    // to it, as happens with a popup that holds the mouse.
    QTest::mouseClick(status->popup(), Qt::LeftButton, {}, QPoint(-20, -20));
    // Closing may need the event loop, so the test waits instead of looking at once.
    EXPECT_TRUE(test::waitUntil([&] { return !status->popup()->isVisible(); }));
    EXPECT_FALSE(status->showsDetails());
    // The next click opens it again.
    status->click();
    EXPECT_TRUE(status->showsDetails());
    // With the popup open, the same click closes it, so the status works as a toggle.
    status->click();
    EXPECT_FALSE(status->showsDetails());
}

TEST(DiskRunwayViewWidgets, CardShowsChartOnlyWithTwoReadingsAndButtonOnlyWithAGoal) {
    test::DesignScope design;
    // One reading and no date: too little for a chart, and Learning has no goal, so both accessors
    // give null instead of hidden widgets.
    DiskRunwayCard learning(runway(DiskRunway::Learning{}, std::nullopt, 100 * GB, freeDays({100 * GB})), {});
    EXPECT_EQ(learning.chart(), nullptr);
    EXPECT_EQ(learning.makeRoomButton(), nullptr);
    DiskRunwayCard filling(fillingRunway(), {});
    EXPECT_NE(filling.chart(), nullptr);
    // The next check calls through this pointer, so a missing button has to end the test.
    ASSERT_NE(filling.makeRoomButton(), nullptr);
    EXPECT_EQ(filling.makeRoomButton()->toolTip(),
              plainToolTip("Plan a cleanup that gives this disk about a month of room"));
    EXPECT_EQ(filling.width(), 340);
    // The chart is hidden from assistive technologies.
    EXPECT_TRUE(test::a11y(filling.chart()).state.invisible);
    EXPECT_TRUE(test::a11y(filling.chart()).name.isEmpty());
}

TEST(DiskRunwayViewWidgets, Screenshots) {
    test::DesignScope design;
    DiskRunway learning =
        runway(DiskRunway::Learning{kStart + 2 * kDay}, std::nullopt, 120 * GB, freeDays({121 * GB, 120 * GB}));
    // Replaces the helper's 12 days, which wouldn't suit a disk that is still being learned.
    learning.observedDays = 1;
    // Adds a case that the text table lacks, low with a pace: the goal is 90 + 20 − 12, or 98 GB,
    // rounded up to 100.
    DiskRunway low =
        runway(DiskRunway::Low{}, 3 * GB, 12 * GB, freeDays({30 * GB, 26 * GB, 21 * GB, 17 * GB, 12 * GB}));
    low.observedDays = 4;
    low.observedStretches = 4;
    DiskRunway steady = runway(DiskRunway::Steady{}, 200'000'000, 310 * GB,
                               freeDays({312 * GB, 311 * GB, 313 * GB, 311 * GB, 310 * GB, 310 * GB}));
    const std::vector<std::pair<std::string, DiskRunway>> cards{
        {"learning", learning}, {"filling", fillingRunway()}, {"low", low}, {"steady", steady}};
    for (const auto& [name, r] : cards) {
        DiskRunwayCard card(r, {});
        // Fixes the chart's time so that the images don't change from day to day. The learning
        // card has two readings, so it has a chart as well, but the pointer is checked first in
        // any case.
        if (card.chart()) card.chart()->setNow(kStart);
        // The cards are never shown, so no layout pass has sized them before the grab.
        card.adjustSize();
        // Only the result of the grab is checked; the pictures aren't compared with stored ones.
        EXPECT_TRUE(test::grabPng(&card, DRAVIK_SCREENSHOT_DIR "/runway-card-" + name + ".png")) << name;
    }
}

}  // namespace
}  // namespace dravik
