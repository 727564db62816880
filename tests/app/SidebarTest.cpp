/*
 * Checks the sidebar in two layers. The first tests work on values: what a row says beside its
 * title, how the rows are grouped, and how both are read from a model. The later ones put the real
 * widget in a window, send it clicks and Tab presses, and compare the model, the accessibility
 * tree and the pixels. The widget reaches the model through an adapter and isn't redrawn by itself
 * here, so a test calls refresh() after a change it wants to see.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "FixtureModel.h"
#include "QtTestSupport.h"
#include "app/SidebarPresentation.h"
#include "app/ShellModelAdapter.h"
#include "app/views/TessikSidebar.h"
#include "core/SpeedParts.h"
#include "design/views/FocusRings.h"

namespace dravik {
namespace {

// A conversion under way; nullopt stands for one that can't tell how far it is.
ConversionPhase running(std::optional<double> fraction) {
    return {ConversionPhase::State::running, fraction, std::nullopt};
}

// Each case names only the values it is about and leaves the rest at their defaults, so a detail
// can come from nowhere else.
TEST(SidebarDetail, ReadsTheModelValuesOfItsFivePages) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        AppSection section;
        SidebarValues values;
        std::optional<std::string> detail;
    };
    // Sizes count in thousands and round to one decimal: 1'260'000 gives 1.3 MB. A percentage is
    // cut instead, so 0.999 gives 99% and 100% isn't shown too early. Finite fractions out of
    // range are held to 0% and 100%, but NaN and infinity have no percentage and read "Working".
    // Zero bytes, zero savings and zero receipts show nothing at all.
    const Case cases[] = {
        {"bytes to clean", AppSection::clean, {.recommendedCleanupBytes = 2'400'000'000}, "2.4 GB"},
        {"nothing to clean", AppSection::clean, {.recommendedCleanupBytes = 0}, std::nullopt},
        {"stale results", AppSection::clean,
         {.recommendedCleanupBytes = 2'400'000'000, .cleanupResultsNeedRefresh = true}, std::nullopt},
        {"speed of the selected volume", AppSection::speedTest, {.selectedVolumeSequentialRead = 2'845'000'000},
         "2.8 GB/s"},
        {"no result for the selected volume", AppSection::speedTest, {}, std::nullopt},
        {"0.999 is not rounded up", AppSection::partitioning, {.conversion = running(0.999)}, "99%"},
        {"no fraction", AppSection::partitioning, {.conversion = running(std::nullopt)}, "Working"},
        {"NaN fraction", AppSection::partitioning, {.conversion = running(nan)}, "Working"},
        {"infinite fraction", AppSection::partitioning, {.conversion = running(infinity)}, "Working"},
        {"fraction above one", AppSection::partitioning, {.conversion = running(1.7)}, "100%"},
        {"negative fraction", AppSection::partitioning, {.conversion = running(-0.3)}, "0%"},
        {"paused", AppSection::partitioning,
         {.conversion = ConversionPhase{ConversionPhase::State::paused, 0.5, "Battery low"}}, std::nullopt},
        {"finished", AppSection::partitioning, {.conversion = ConversionPhase{ConversionPhase::State::finished}},
         std::nullopt},
        {"savings on the startup volume", AppSection::compress,
         {.selectedVolumeIsStartup = true, .completedSavings = 1'260'000}, "1.3 MB"},
        {"savings on another volume", AppSection::compress,
         {.selectedVolumeIsStartup = false, .completedSavings = 1'250'000}, std::nullopt},
        {"zero savings", AppSection::compress, {.selectedVolumeIsStartup = true, .completedSavings = 0},
         std::nullopt},
        {"one receipt", AppSection::history, {.recoverableReceiptCount = 1}, "1 ready"},
        {"no receipt", AppSection::history, {.recoverableReceiptCount = 0}, std::nullopt},
        {"other pages never", AppSection::overview,
         {.recommendedCleanupBytes = 5, .recoverableReceiptCount = 3}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(sidebarDetail(c.section, c.values), c.detail) << c.what;
}

TEST(SpeedParts, SwitchesToGigabytesAtOneThousandMegabytes) {
    // Small numbers keep one decimal (4.56 becomes 4.6), while 123.4 loses its own. The last two
    // lines sit on either side of the change of unit: 999 MB/s, then 1.0 GB/s.
    EXPECT_EQ(speedParts(4'560'000), (SpeedParts{"4.6", "MB/s"}));
    EXPECT_EQ(speedParts(123'400'000), (SpeedParts{"123", "MB/s"}));
    EXPECT_EQ(speedParts(999'000'000), (SpeedParts{"999", "MB/s"}));
    EXPECT_EQ(speedParts(1'000'000'000), (SpeedParts{"1.0", "GB/s"}));
}

TEST(SidebarPresentation, GroupsThePagesAndPinsSettings) {
    const SidebarPresentation light = presentSidebar(AppSection::history, {}, Appearance::light);
    // Reduced to titles and sections, so that one comparison covers the groups, their pages and
    // the order of both.
    std::vector<std::pair<std::string, std::vector<AppSection>>> groups;
    for (const SidebarGroup& group : light.groups) {
        groups.push_back({group.title, {}});
        for (const SidebarRow& row : group.rows) groups.back().second.push_back(row.section);
    }
    using S = AppSection;
    EXPECT_EQ(groups, (std::vector<std::pair<std::string, std::vector<AppSection>>>{
                          {"See what’s there", {S::overview, S::explore, S::speedTest}},
                          {"Free up space", {S::clean, S::makeRoom, S::containers, S::compress}},
                          {"Stay tidy", {S::maintain, S::history}},
                          {"Utilities", {S::partitioning, S::driveHealth}},
                      }));
    // The first group starts flush at the top; the margin of 8 only parts a group from the one
    // above it.
    EXPECT_EQ(light.groups[0].topMargin, 0);
    EXPECT_EQ(light.groups[1].topMargin, 8);
    // Settings is a row of its own outside the groups, which is why it is missing from the list
    // above.
    EXPECT_EQ(light.settings.section, AppSection::settings);
    EXPECT_EQ(light.settings.symbol, "gearshape");
    // History, the chosen page, is the second row of the third group; its neighbour must stay
    // unselected.
    EXPECT_TRUE(light.groups[2].rows[1].isSelected);
    EXPECT_FALSE(light.groups[2].rows[0].isSelected);
    EXPECT_EQ(light.groups[1].rows[0].title, "Cleanup");
    EXPECT_EQ(light.groups[1].rows[0].symbol, "wand.and.stars");
    EXPECT_EQ(light.glassTint, 0.34);
    EXPECT_EQ(presentSidebar(AppSection::history, {}, Appearance::dark).glassTint, 0.24);
}

TEST(SidebarPresentation, ReadsTheSpeedOfTheSelectedVolumeOnlyAndTheModelsChildren) {
    test::FixtureModel fixture;
    // Only the data volume has a result, and the startup volume is selected first. A speed that
    // showed up at once would belong to the wrong disk.
    fixture.speedTest->remember({.date = Date::sinceReferenceDate(0), .sequentialRead = 410'000'000},
                                test::FixtureModel::kDataID);
    TessikModel& model = fixture.make();
    fixture.settle();
    ASSERT_EQ(model.volume().selectedVolume()->id, test::FixtureModel::kStartupID);
    EXPECT_EQ(sidebarDetail(AppSection::speedTest, SidebarValues::read(model)), std::nullopt);

    model.volume().selectVolume(test::FixtureModel::kDataID);
    fixture.settle();
    ASSERT_EQ(model.volume().selectedVolume()->id, test::FixtureModel::kDataID);
    EXPECT_EQ(sidebarDetail(AppSection::speedTest, SidebarValues::read(model)), "410 MB/s");

    // Set on the fixture's fake after everything has settled: read() takes the phase at the moment
    // it is called, so no further turn is needed.
    fixture.partitioning->phase = running(0.5);
    EXPECT_EQ(sidebarDetail(AppSection::partitioning, SidebarValues::read(model)), "50%");
}

TEST(SidebarPresentation, ChoosingExploreClearsItsFocusThenSwitchesThePage) {
    test::FixtureModel fixture;
    TessikModel& model = fixture.make();
    fixture.settle();
    // There has to be a focus to clear, or clearing it would change nothing and the observer would
    // stay silent.
    model.navigation().setExploreFocusPath("/home/person/Movies");
    std::vector<std::string> order;
    // Both observers write to one list, which then shows the order of the two changes. Were the
    // page switched first, Explore could open on the old folder before its focus was cleared.
    const Observation focus = model.navigation().exploreFocusPath().observe([&](const auto&) { order.push_back("focus"); });
    const Observation section = model.navigation().section().observe([&](const auto&) { order.push_back("section"); });

    chooseSection(model, AppSection::explore);
    EXPECT_EQ(model.navigation().exploreFocusPath().value(), std::nullopt);
    EXPECT_EQ(model.navigation().section().value(), AppSection::explore);
    EXPECT_EQ(order, (std::vector<std::string>{"focus", "section"}));

    order.clear();
    chooseSection(model, AppSection::history);
    EXPECT_EQ(order, std::vector<std::string>{"section"}) << "other pages leave the map's focus alone";
}

TEST(TessikSidebar, RowsReadTheirTitleOnlyAndAClickChoosesThePage) {
    test::DesignScope design;
    test::FixtureModel fixture;
    fixture.make();
    fixture.settle();
    auto model = fixture.modelPointer();
    // One adapter serves as both of the ports the sidebar asks for, so what it reads and what it
    // changes belong to the same model.
    auto ports = std::make_shared<ShellModelAdapter>(model);
    TessikSidebar sidebar(ports, ports);
    sidebar.resize(TessikSidebar::kWidth, 760);
    sidebar.show();

    SidebarDestinationButton* history = sidebar.button(AppSection::history);
    const test::A11y read = test::a11y(history);
    EXPECT_EQ(read.role, QAccessible::Button);
    EXPECT_EQ(read.name, "History");
    // A screen reader hears the title alone; the detail beside it must not turn up as the button's
    // value.
    EXPECT_EQ(read.value, "");

    // The click goes through the adapter to the model within the call, so the section can be read
    // right after it.
    QTest::mouseClick(history, Qt::LeftButton);
    EXPECT_EQ(model->navigation().section().value(), AppSection::history);
    QCoreApplication::processEvents();  // the window re-renders from the relay; here by hand
    sidebar.refresh();
    // The button is looked up anew after the refresh, so the check doesn't rest on the pointer
    // from before it.
    EXPECT_TRUE(sidebar.button(AppSection::history)->row().isSelected);
    EXPECT_TRUE(test::a11y(sidebar.button(AppSection::history)).state.selected);
    EXPECT_FALSE(sidebar.button(AppSection::overview)->row().isSelected);

    const auto titles = sidebar.findChildren<SidebarGroupTitle*>();
    // One heading for each group; the pinned settings row has none.
    ASSERT_EQ(titles.size(), 4);
    EXPECT_EQ(test::a11y(titles[0]).role, QAccessible::Heading);
    EXPECT_EQ(test::a11y(titles[0]).name, "See what’s there");
}

// Every Tab moves the design's ring to the control that has the focus, and
// the window shows it: no press leaves the picture as it was.
TEST(TessikSidebar, EachTabShowsWhereTheFocusIs) {
    test::DesignScope design;
    test::FixtureModel fixture;
    fixture.make();
    fixture.settle();
    auto ports = std::make_shared<ShellModelAdapter>(fixture.modelPointer());
    // Installed before the window exists, so it is in place when the first focus change comes.
    FocusRings::install();
    QWidget window;
    auto* sidebar = new TessikSidebar(ports, ports, &window);
    window.resize(TessikSidebar::kWidth, 760);
    sidebar->resize(window.size());
    window.show();
    window.activateWindow();
    // Qt reports a focus widget only for the active window, so the presses below would have
    // nothing to follow without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The picture before any press, against which the first Tab is measured.
    QImage previous = window.grab().toImage();
    std::vector<QWidget*> visited;
    for (int press = 0; press < 6; ++press) {
        // Before the first press nothing may have the focus yet, so the key goes to the window;
        // after that it goes to the control that has it, as from a keyboard.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << press;
        visited.push_back(focused);
        const QImage now = window.grab().toImage();
        // Compared with the press before, not with the start: the ring has to move each time, not
        // just appear once.
        EXPECT_NE(now, previous) << "press " << press << " changed no pixel";
        previous = now;
        // Some controls draw a ring themselves and check boxes are treated alike. They have passed
        // the pixel check already and skip only the checks of the shared overlay.
        const bool ownRing = focused->property(FocusRings::kOwnRing).toBool() || focused->inherits("QCheckBox");
        if (ownRing) continue;
        auto* overlay = window.findChild<FocusRingOverlay*>("focusRingOverlay");
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->target(), focused);
        // The control's rectangle is mapped to the window, in whose coordinates the ring is given;
        // the ring must enclose the whole control.
        EXPECT_TRUE(overlay->ringRect().contains(QRectF(focused->mapTo(&window, QPoint(0, 0)), focused->size())));
    }
    // Guards against six presses that go round other controls and never reach a page button.
    EXPECT_TRUE(std::any_of(visited.begin(), visited.end(),
                            [](QWidget* w) { return qobject_cast<SidebarDestinationButton*>(w) != nullptr; }));
    // QImage::save() doesn't create folders, so the folder has to be there first. The picture
    // saved is that of the last press.
    std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
    previous.save(QString::fromStdString(DRAVIK_SCREENSHOT_DIR "/sidebar-focus.png"));
}

}  // namespace
}  // namespace dravik
