/*
 * Drives the clean page with simulated key and mouse events over a fixture-backed model, then
 * reads the results back from both the widgets and the model. Page tests build a fixture, show a
 * page, publish a scan or change a volume, and run a turn before reading the widgets that depend
 * on it. Clicks go from a widget into the model's selection, and the next turn brings the new
 * selection back to the group headers and the bar. The last test leaves the model out and paints
 * the row list alone.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <filesystem>

#include "FixtureModel.h"
#include "QtTestSupport.h"
#include "design/views/TessikButton.h"
#include "model/TessikModel.h"
#include "screens/views/clean/CleanView.h"
#include "screens/views/clean/CleanupCheckbox.h"
#include "screens/views/clean/CleanupListBar.h"
#include "screens/views/clean/CleanupRowsView.h"
#include "screens/views/clean/CleanupSection.h"

namespace dravik {
namespace {

// The real model over a home with something of every category, and the page over it.
struct PageFixture {
    PageFixture() {
        f.home.layOutEverything();
        f.make();
        f.settle();
        f.model().navigation().setSection(AppSection::clean);
    }
    // The caller owns the page and should declare it after the fixture, as the tests do: locals
    // are destroyed in reverse order, so the page goes before the model, executor and design scope
    // it was built over.
    std::unique_ptr<CleanView> page() {
        auto view = std::make_unique<CleanView>(f.modelPointer(), f.executor, clock());
        view->resize(1100, 1000);
        view->show();
        turn();
        return view;
    }
    std::shared_ptr<Clock> clock() { return f.home.sharedClock(); }
    // One turn of both main threads: the model's queue, then Qt's.
    void turn() {
        // The model's queue runs first because its work can post events that Qt then has to
        // deliver. The second pass gives a turn to work scheduled during the first.
        f.settle();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Saves a light and a dark picture, so "clean-failed" gives clean-failed.png and
    // clean-failed-dark.png. Each appearance change gets a turn before the grab, and the page is
    // left in light for the rest of the test.
    void shoot(CleanView& view, const std::string& name) {
        std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
        design.setAppearance(AppearancePreference::light);
        turn();
        EXPECT_TRUE(test::grabPng(&view, DRAVIK_SCREENSHOT_DIR "/" + name + ".png"));
        design.setAppearance(AppearancePreference::dark);
        turn();
        EXPECT_TRUE(test::grabPng(&view, DRAVIK_SCREENSHOT_DIR "/" + name + "-dark.png"));
        design.setAppearance(AppearancePreference::light);
        turn();
    }

    test::DesignScope design;
    test::FixtureModel f;
};

CleanupSection* section(CleanView& view, CleanupSectionKind kind) {
    for (CleanupSection* s : view.sections())
        if (s->kind() == kind) return s;
    return nullptr;
}

// Null means either that the section is absent or that no group in it has this intent, so callers
// assert on the result before using it.
CleanupGroup* group(CleanView& view, CleanupSectionKind kind, ReviewIntent intent) {
    if (CleanupSection* s = section(view, kind))
        for (CleanupGroup* g : s->groups())
            if (g->presentation().intent == intent) return g;
    return nullptr;
}

TEST(CleanView, FromScanToSectionsToATickToTheBarToAReview) {
    PageFixture p;
    auto view = p.page();
    EXPECT_EQ(view->presentation().body, CleanPageBody::neverScanned);
    p.shoot(*view, "clean-never-scanned");

    p.f.publishScan();
    p.turn();
    ASSERT_EQ(view->presentation().body, CleanPageBody::review);
    CleanupGroup* readyCaches = group(*view, CleanupSectionKind::ready, ReviewIntent::freeSpace);
    ASSERT_NE(readyCaches, nullptr);
    ASSERT_NE(section(*view, CleanupSectionKind::yourCall), nullptr);
    EXPECT_TRUE(view->presentation().managedNote);

    // Opening a ready group leaves the your-call groups closed.
    QTest::mouseClick(readyCaches->header(), Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_TRUE(view->expandedGroups().contains("ready-App caches & logs"));
    ASSERT_NE(readyCaches->rows(), nullptr);
    for (CleanupGroup* g : section(*view, CleanupSectionKind::yourCall)->groups()) EXPECT_EQ(g->rows(), nullptr);
    EXPECT_EQ(readyCaches->header()->chevronAngle(), 90);

    // Nothing selected yet: Space on a focused row ticks it, Return opens its inspector.
    TessikModel& m = p.f.model();
    // Whatever is selected after the scan is passed back with false, which clears it; the bar's "1
    // item" below counts on starting from zero.
    m.selection().setSelection(m.selection().selectedCandidates(), false);
    p.turn();
    CleanupRowsView* rows = readyCaches->rows();
    ASSERT_NE(rows, nullptr);
    rows->setFocus(Qt::TabFocusReason);
    // No arrow key is sent, so taking the focus must make row 0 the current one. The candidate is
    // copied because its id is compared after later turns.
    const ScanCandidate first = rows->candidate(0);
    QTest::keyClick(rows, Qt::Key_Space);
    EXPECT_TRUE(m.selection().selectedCandidateIDs()->contains(first.id));
    QTest::keyClick(rows, Qt::Key_Return);
    EXPECT_EQ(m.selection().inspectedCandidateID().value(), first.id);
    m.selection().setInspectedCandidateID(std::nullopt);
    p.turn();
    EXPECT_EQ(readyCaches->rows(), rows) << "a selection change keeps the widgets, and the focus";
    EXPECT_TRUE(rows->hasFocus());

    CleanupListBar* bar = view->barInset()->bar();
    EXPECT_TRUE(view->barInset()->isVisible());
    EXPECT_EQ(bar->detail(), "1 item");
    EXPECT_TRUE(bar->reviewButton()->isVisible());
    p.shoot(*view, "clean-results");

    QTest::mouseClick(bar->reviewButton(), Qt::LeftButton);
    p.turn();
    ASSERT_TRUE(m.review().activePlan().value());
    EXPECT_EQ(m.review().activePlan().value()->items.at(0).candidateID, first.id);
}

TEST(CleanView, CtrlASelectsThePicksInsideClosedGroupsAndAAloneDoesNothing) {
    PageFixture p;
    auto view = p.page();
    p.f.publishScan();
    p.turn();
    TessikModel& m = p.f.model();
    std::set<Uuid> picks;
    // The expected set is worked out from the selection policy, kept paths, exclusions and fixture
    // clock rather than from fixed ids, so it follows changes to the fixture home.
    for (const ScanCandidate& c : ScanSelectionPolicy::defaultSelection(m.selection().displayCandidates(), m.settings().keptPaths(),
                                                                        m.settings().excludedSinceScanTest(), p.f.home.clock().now()))
        picks.insert(c.id);
    // With no picks, the final comparison would hold even if the shortcut did nothing.
    ASSERT_FALSE(picks.empty());
    m.selection().setSelection(m.selection().selectedCandidates(), false);
    p.turn();
    // No group is open at this point, so the shortcut has to work from the model's candidates and
    // not from visible rows.
    ASSERT_TRUE(view->expandedGroups().empty());

    // The plain key goes first, while the selection is empty, so that any effect it had would
    // show.
    QTest::keyClick(view.get(), Qt::Key_A);
    EXPECT_TRUE(m.selection().selectedCandidateIDs()->empty());
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(m.selection().selectedCandidateIDs().value(), picks);
}

TEST(CleanView, TheGroupCheckboxAndTheHeaderPressWorkThroughTheModel) {
    PageFixture p;
    auto view = p.page();
    p.f.publishScan();
    p.turn();
    TessikModel& m = p.f.model();
    CleanupGroup* caches = group(*view, CleanupSectionKind::ready, ReviewIntent::freeSpace);
    ASSERT_NE(caches, nullptr);
    ASSERT_EQ(caches->header()->checkbox()->state(), CleanupCheckboxState::off);
    QTest::mouseClick(caches->header()->checkbox(), Qt::LeftButton);
    p.turn();
    EXPECT_EQ(caches->header()->checkbox()->state(), CleanupCheckboxState::on);
    for (const ScanCandidate* c : caches->presentation().eligible) EXPECT_TRUE(m.selection().selectedCandidateIDs()->contains(c->id));
    EXPECT_TRUE(caches->rows() == nullptr) << "the checkbox does not open the group";
    QTest::mouseClick(caches->header()->checkbox(), Qt::LeftButton);
    p.turn();
    EXPECT_EQ(caches->header()->checkbox()->state(), CleanupCheckboxState::off);
    // Ticking is checked on the eligible items, but unticking on every candidate, since nothing in
    // the group may stay selected.
    for (const ScanCandidate* c : caches->presentation().candidates) EXPECT_FALSE(m.selection().selectedCandidateIDs()->contains(c->id));

    // The header is one accessible button whose press opens the group.
    QAccessibleInterface* header = QAccessible::queryAccessibleInterface(caches->header());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->role(), QAccessible::Button);
    EXPECT_EQ(header->text(QAccessible::Name), "App caches & logs");
    EXPECT_EQ(header->text(QAccessible::Description), "Shows the items in this group");
    // The checkbox inside the header is not exposed as a child, so assistive tools meet a single
    // button.
    EXPECT_EQ(header->childCount(), 0);
    ASSERT_NE(header->actionInterface(), nullptr);
    header->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_NE(caches->rows(), nullptr);
    EXPECT_EQ(header->text(QAccessible::Description), "Hides the items in this group");

    // One accessible child per row, read by index.
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(caches->rows());
    ASSERT_EQ(rows->childCount(), caches->rows()->rowCount());
    EXPECT_TRUE(rows->child(0)->text(QAccessible::Name).startsWith(QString::fromStdString(caches->rows()->candidate(0).displayName)));
}

TEST(CleanView, EmptyAndFailureStatesRender) {
    PageFixture p;
    auto view = p.page();
    TessikModel& m = p.f.model();

    ScanSnapshot nothing = VolumeSession::emptyScan(test::FixtureModel::startupVolume());
    nothing.status = ScanStatus::ready;
    nothing.completedAt = p.f.home.clock().now();
    m.scan().publishResults(nothing);
    p.turn();
    ASSERT_TRUE(view->presentation().nothingToClean);
    p.shoot(*view, "clean-nothing");

    // Only the status differs from the snapshot before, so that alone must switch the page to the
    // failure state.
    nothing.status = ScanStatus::failed;
    m.scan().publishResults(nothing);
    p.turn();
    EXPECT_EQ(view->presentation().body, CleanPageBody::failed);
    p.shoot(*view, "clean-failed");

    // The model learns of the changed volume list through refreshVolumes. The last published scan
    // is still the failed one, so a disconnected volume takes precedence over a failed scan.
    p.f.volumes[0].isConnected = false;
    m.volume().refreshVolumes();
    p.turn();
    EXPECT_EQ(view->presentation().body, CleanPageBody::reconnect);
    EXPECT_FALSE(view->barInset()->isVisible());
    p.shoot(*view, "clean-disconnected");
}

TEST(CleanView, AScrollBarFollowsItsRangeAtOnceWhenThePageGetsItsRealSize) {
    // The main window builds the page small and then lays it out at its
    // size; the bar must not stay on screen, empty, until a later turn.
    PageFixture p;
    // Built directly because page() starts at 1100 by 1000, where the content would already fit
    // without a bar.
    CleanView view(p.f.modelPointer(), p.f.executor, p.clock());
    view.resize(400, 300);
    view.show();
    p.turn();
    QScrollBar* bar = view.scrollArea()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << "the first-scan state is taller than 300";
    // From here on no turn is run: range, visibility and viewport width must all be right when
    // resize returns.
    view.resize(996, 752);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(view.scrollArea()->viewport()->width(), 996);
    view.resize(996, 400);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_TRUE(bar->isVisible());
}

TEST(CleanupRowsView, PaintsOnlyTheRowsInTheExposedArea) {
    test::DesignScope design;
    std::vector<ScanCandidate> list(2000);
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].id = Uuid::random();
        list[i].displayName = "item " + std::to_string(i);
        list[i].path = "/home/ann/item" + std::to_string(i);
        list[i].size = 1000;
    }
    // The refs are raw pointers into this vector, so it is moved into its final, const home before
    // any are taken; growing it later would leave them dangling.
    auto owner = std::make_shared<const std::vector<ScanCandidate>>(std::move(list));
    CandidateRefs refs;
    for (const ScanCandidate& c : *owner) refs.push_back(&c);
    QScrollArea area;
    auto* rows = new CleanupRowsView({});
    rows->setContent({owner, refs, {}, false, Date::now(), "/home/ann"});
    area.setWidget(rows);
    area.setWidgetResizable(true);
    area.resize(900, 600);
    area.show();
    QCoreApplication::processEvents();
    rows->repaint();
    EXPECT_GT(rows->lastPaintedRowCount(), 0);
    // Whole rows that fit, rounded down, plus one cut off at the top and one at the bottom. With
    // rows 40 high, for instance, the limit would be 15 + 2 = 17 out of 2000.
    EXPECT_LE(rows->lastPaintedRowCount(), 600 / CleanupRowsView::kRowHeight + 2);
}

}  // namespace
}  // namespace dravik
