/*
 * Checks the small controls around the storage story: the map update control, the stale map
 * notice, the step buttons and the chip. For the first two, a plain function decides texts and
 * states and is tested alone; then the widget is tested against observables that stand in for a
 * mapping session. Setting an observable must update the widget at once, since the tests run no
 * event loop between the change and the check.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <optional>
#include <string>

#include "QtTestSupport.h"
#include "StoryFixtures.h"
#include "core/DateStyles.h"
#include "core/Observable.h"
#include "design/views/DesignToolTip.h"
#include "design/views/InlineNotice.h"
#include "design/views/MappingProgressLabel.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "storage/StoryControlsPresentation.h"
#include "storage/views/StaleMapNotice.h"
#include "storage/views/StoryChip.h"
#include "storage/views/StoryMapUpdateControl.h"
#include "storage/views/StoryStepButton.h"

namespace dravik {
namespace {

// A session's two published values, set by the test as the session would.
struct Activity {
    Observable<bool> isScanning{false};
    Observable<std::optional<DiskMapScanProgress>> progress;
    // The widgets react to later set() calls on these members, so the result is linked to them and
    // is no snapshot. The tests declare an Activity before its widgets, so it is destroyed after
    // them.
    StoryMapActivity activity() const { return {isScanning, progress}; }
};

TEST(StoryControls, UpdateControlShowsProgressInsteadOfTheButtonWhileMapping) {
    struct Case {
        bool scanning;
        bool disabled;
    };
    // The two flags are independent: scanning alone decides whether progress shows, and disabled
    // alone whether the button is enabled, even while the button is hidden.
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        const auto p = storyMapUpdateControl(c.scanning, "Update map", c.disabled);
        EXPECT_EQ(p.showsProgress, c.scanning);
        EXPECT_EQ(p.buttonEnabled, !c.disabled);
    }
    const auto p = storyMapUpdateControl(false, "Map now", false);
    EXPECT_EQ(p.buttonTitle, "Map now");
    EXPECT_EQ(p.buttonSymbol, "arrow.clockwise");
    EXPECT_EQ(p.progressTitle, "Updating map");
    EXPECT_EQ(p.help, "Map the disk again. Only folders that changed are read.");

    // The widget follows the session.
    test::DesignScope design;
    Activity a;
    int clicks = 0;
    StoryMapUpdateControl control(a.activity(), "Update map", true, [&] { ++clicks; });
    // isVisible() is false for a child until its window is shown, so the checks below need this
    // call.
    control.show();
    EXPECT_TRUE(control.button()->isVisible());
    EXPECT_FALSE(control.button()->isEnabled());
    EXPECT_FALSE(control.progress()->isVisible());
    a.isScanning.set(true);
    EXPECT_FALSE(control.button()->isVisible());
    EXPECT_TRUE(control.progress()->isVisible());
    EXPECT_GE(control.progress()->minimumHeight(), 32);
    a.progress.set(DiskMapScanProgress{});
    // Back to idle, so the next control, built on the same Activity, starts with its button
    // showing.
    a.isScanning.set(false);

    StoryMapUpdateControl enabled(a.activity(), "Update map", false, [&] { ++clicks; });
    enabled.show();
    QTest::mouseClick(enabled.button(), Qt::LeftButton);
    // The counter is shared with the disabled control above, so 1 also shows that its callback has
    // not run.
    EXPECT_EQ(clicks, 1);
}

TEST(StoryControls, StaleNoticeOffersAnUpdateOnlyWhenOneCanStart) {
    const Date mapDate = test::kStoryStart;
    // Formatted with the same helper as the notice, so the test does not depend on the locale's
    // date style.
    const std::string date = DateStyles::abbreviatedDate(mapDate);
    struct Case {
        bool scanning;
        bool canUpdate;
        const char* tail;
        bool button;
    };
    // Scanning alone picks the closing sentence. canUpdate matters only when no scan runs, and
    // then only for the button.
    const Case cases[] = {
        {true, true, ". Folders show here when the update finishes.", false},
        {true, false, ". Folders show here when the update finishes.", false},
        {false, false, ". Update the map to see which folders.", false},
        {false, true, ". Update the map to see which folders.", true},
    };
    for (const auto& c : cases) {
        const auto p = staleMapNotice(c.scanning, mapDate, "3 GB more in use", c.canUpdate);
        EXPECT_EQ(p.title, "Your last map is from " + date);
        EXPECT_EQ(p.message, std::string("3 GB more in use") + c.tail);
        EXPECT_EQ(p.actionTitle.has_value(), c.button);
        EXPECT_EQ(p.symbol, "clock.arrow.circlepath");
        EXPECT_EQ(p.tint, TXColor::accent);
    }

    test::DesignScope design;
    Activity a;
    int updates = 0;
    StaleMapNotice notice(a.activity(), mapDate, "3 GB more in use", true, [&] {
        ++updates;
        // Runs inside the button's own click, so the notice removes that button while its signal
        // is still being delivered. Deleting it right away would leave Qt working on a destroyed
        // object.
        a.isScanning.set(true);  // the update starts at once
    });
    notice.show();
    // ASSERT rather than EXPECT, because the next line uses the pointer.
    ASSERT_NE(notice.notice()->button(), nullptr);
    QTest::mouseClick(notice.notice()->button(), Qt::LeftButton);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(notice.notice()->button(), nullptr);
    EXPECT_EQ(notice.presentation().actionTitle, std::nullopt);
    // Without a running event loop, objects given to deleteLater() would linger. Delivering the
    // deletions here brings any failure they cause into this test.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(StoryControls, StepButtonAndChip) {
    test::DesignScope design;
    int clicks = 0;
    // The last argument is the disabled flag.
    StoryStepButton disabled(QStringLiteral("chevron.left"), QStringLiteral("Earlier point"), true);
    QObject::connect(&disabled, &QAbstractButton::clicked, [&] { ++clicks; });
    disabled.show();
    EXPECT_EQ(disabled.opacity(), 0.35);
    EXPECT_EQ(disabled.sizeHint(), QSize(28, 28));
    QTest::mouseClick(&disabled, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(disabled.accessibleName(), "Earlier point");
    EXPECT_EQ(disabled.toolTip(), plainToolTip("Earlier point"));

    StoryStepButton enabled(QStringLiteral("chevron.right"), QStringLiteral("Later point"), false);
    QObject::connect(&enabled, &QAbstractButton::clicked, [&] { ++clicks; });
    enabled.show();
    EXPECT_EQ(enabled.opacity(), 1);
    // The button is 28 by 28, so its circle has a radius of 14 around (14, 14). The point (1, 1)
    // is about 18.4 away from there and must not click.
    QTest::mouseClick(&enabled, Qt::LeftButton, {}, QPoint(1, 1));  // a corner is outside the circle
    EXPECT_EQ(clicks, 0);
    // Without a position, the click lands in the middle of the widget.
    QTest::mouseClick(&enabled, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    StoryChip chip(QStringLiteral("Review"), QStringLiteral("equal"), QStringLiteral("Open the review"));
    QObject::connect(&chip, &QAbstractButton::clicked, [&] { ++clicks; });
    chip.show();
    EXPECT_EQ(chip.toolTip(), plainToolTip("Open the review"));
    // Fixed in both directions, so a layout neither stretches nor squeezes the chip.
    EXPECT_EQ(chip.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(chip.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);

    // Symbols are named by plain strings, so a misspelled one would compile. The list also covers
    // the names the update control and the stale map notice return.
    for (const char* symbol : {"chevron.left", "chevron.right", "equal", "arrow.clockwise", "clock.arrow.circlepath"})
        EXPECT_TRUE(SymbolIcon::resolves(symbol)) << symbol;
}

}  // namespace
}  // namespace dravik
