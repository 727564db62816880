/*
 * Drives the cleanup sheet over a recording model and a fixed agent source, and in the last test
 * over the real model, and checks its texts, sizes, accessibility and pictures. samplePlan gives
 * five rows whose sizes lead to the expected totals; SheetFixture holds that plan beside the model
 * and the agent. A test changes plain fields on these and then calls publish() or the agent's
 * notify(), since the sheet looks again on the notice and not on the assignment. An event turn has
 * to follow before sizes or texts are read; publish() includes it.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>

#include <filesystem>

#include "CleanupSheetFixtures.h"
#include "FixtureModel.h"
#include "QtTestSupport.h"
#include "design/views/ReviewReasonNoteView.h"
#include "design/views/SheetHost.h"
#include "design/views/SymbolTextBadge.h"
#include "model/TessikModel.h"
#include "screens/views/cleanup/CleanupDiskMeterView.h"
#include "screens/views/cleanup/CleanupSheet.h"
#include "screens/views/cleanup/CleanupSheetContent.h"
#include "screens/views/cleanup/CleanupSheetHeading.h"
#include "screens/views/cleanup/CleanupSheetItemList.h"

namespace dravik {
namespace {

using Kind = CleanupSheetStage::Kind;

// Two rounds, because handling the first round's events can post new ones, such as a layout
// request after a text change. The second round delivers those before a test reads anything.
void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A plan with something of each kind of row: a review-first log, caches,
// an installer, and old build copies of twelve crates.
CleanupPlan samplePlan(const std::string& home) {
    // The sizes add up to 1.83 + 0.245 + 0.612 + 4.2 + 0.096 = 6.983 GB, the 6.98 GB expected as
    // the sheet's total. Tests also use the order: index 1 is Old logs and index 3 is Old Rust
    // builds.
    CleanupPlan plan;
    plan.id = Uuid::random();
    // Returns a pointer into plan.items that holds only until the next add, since push_back may
    // move the items. The build copies are therefore set on their row before Thumbnails is added.
    auto add = [&](std::string name, std::string path, std::int64_t size, ScanCategory category,
                   SafetyLevel safety = SafetyLevel::safe) {
        CleanupPlanItem item = test::planItem(std::move(name), size, category, safety);
        item.path = home + path;
        plan.items.push_back(item);
        return &plan.items.back();
    };
    add("Browser cache", "/.cache/browser", 1'830'000'000, ScanCategory::caches);
    add("Old logs", "/.local/state/logs", 245'000'000, ScanCategory::logs, SafetyLevel::review);
    add("Installer 2.3.dmg", "/Downloads/Installer 2.3.dmg", 612'000'000, ScanCategory::installers);
    CleanupPlanItem* target = add("Old Rust builds", "/src/app/target", 4'200'000'000, ScanCategory::developer);
    std::vector<BuildCopy> copies;
    for (int i = 0; i < 12; ++i) copies.push_back(test::buildCopy("crate_" + std::to_string(i), {(i + 1) * 40'000'000}));
    // A thirteenth copy, but still of crate_11, so the chevron test counts twelve crates. The
    // copies sum to 3.21 GB while the row says 4.2 GB; the sheet's total goes by the row.
    copies.push_back(test::buildCopy("incremental:crate_11", {90'000'000}));
    target->selection = CandidateSelection{CandidateSelection::Rule::oldBuildCopies, 3, copies};
    add("Thumbnails", "/.cache/thumbnails", 96'000'000, ScanCategory::caches);
    return plan;
}

// The sheet gets its plan through the constructor, and the model holds the same one as active. A
// test that swaps f.plan sets model->active again before it opens the sheet, or the two would
// disagree.
struct SheetFixture {
    SheetFixture() : plan(samplePlan(home())) {
        model->active = plan;
        model->volume = test::startupDisk(1'000'000'000'000, 212'000'000'000);
        model->volume.name = "Computer";
        // An earlier cleanup that still counts for the meter: 212 GB free + 6.983 GB in this plan
        // + 3.4 GB from this receipt = 222.383, shown as 222.38 GB once the Trash is empty.
        CleanupRecord earlier = test::receiptOf(test::planOf({3'400'000'000}), 3'400'000'000);
        model->receipts.push_back(earlier);
    }
    static std::string home() { return std::filesystem::path(qgetenv("HOME").toStdString()).lexically_normal().string(); }
    // The sheet opens on the state the model has at this moment, so activity, progress or a floor
    // review must be set before the call if the sheet should start with them.
    std::unique_ptr<CleanupSheet> sheet() {
        auto s = std::make_unique<CleanupSheet>(model, agent, plan);
        // As a host does: the sheet takes the height it asks for.
        QObject::connect(s.get(), &CleanupSheet::preferredSizeChanged, s.get(),
                         [sheet = s.get()] { sheet->resize(sheet->sizeHint()); });
        s->resize(s->sizeHint());
        s->show();
        turn();
        return s;
    }
    // Changes the model and lets the sheet present it.
    void publish() {
        model->notify();
        turn();
    }
    // The key names the picture, so "review" in dark becomes cleanup-sheet-review-dark.png. A text
    // that isn't found fails an EXPECT and not an ASSERT, so the function still reaches its last
    // line and later shots are not left in dark.
    void shoot(CleanupSheet& s, const std::string& key, bool dark = false) {
        std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
        if (dark) design.setAppearance(AppearancePreference::dark);
        s.resize(s.sizeHint());
        turn();
        // The stage's heading is what a person reads first.
        QStringList heading;
        for (const QString& text : {s.content()->heading()->hero(), s.content()->heading()->caption()})
            if (!text.isEmpty()) heading << text;
        EXPECT_TRUE(test::screenshotShows(
            &s, DRAVIK_SCREENSHOT_DIR "/cleanup-sheet-" + key + (dark ? "-dark" : "") + ".png", heading));
        if (dark) design.setAppearance(AppearancePreference::light);
    }

    test::DesignScope design;
    std::shared_ptr<test::RecordingCleanupScreensPort> model = std::make_shared<test::RecordingCleanupScreensPort>();
    std::shared_ptr<test::FixedAgentSource> agent = std::make_shared<test::FixedAgentSource>();
    CleanupPlan plan;
};

// Takes one open sheet from review to undone by changing the model between publishes. The sections
// build on each other: the receipt set for the Trash stage is still there for the running
// activities, the freed stage and the undo. Moving a section changes what the later ones start
// from.
TEST(CleanupSheetView, FollowsAPlanThroughEveryStage) {
    SheetFixture f;
    auto sheet = f.sheet();
    CleanupSheetContent* content = sheet->content();
    EXPECT_EQ(sheet->objectName(), "dravik.cleanup.sheet");
    EXPECT_EQ(sheet->width(), 640);
    ASSERT_TRUE(sheet->stage());
    EXPECT_EQ(sheet->stage()->key(), "review");
    EXPECT_EQ(content->heading()->hero(), "6.98 GB");
    EXPECT_EQ(content->heading()->caption(), "5 items to move to Trash");
    EXPECT_EQ(test::a11y(content->heading()).role, QAccessible::Heading);
    EXPECT_EQ(test::a11y(content->heading()).name, "Move these items to Trash? 6.98 GB, 5 items.");
    EXPECT_EQ(test::a11y(content->meter()).name,
              "Computer, 212 GB free \u00B7 about 222.38 GB once you empty the Trash");
    EXPECT_FALSE(content->deleteForGoodSwitch()->isVisibleTo(sheet.get()));
    EXPECT_TRUE(sheet->allowsDismissal());
    f.shoot(*sheet, "review");
    f.shoot(*sheet, "review", true);

    // With the active plan cleared the rows remain, because the sheet works from the plan it was
    // built with. No progress has been reported yet, so the hero is Zero KB and row 0 spins.
    f.model->active.reset();
    f.model->activity = CleanupActivity::executing;
    f.publish();
    EXPECT_EQ(sheet->stage()->key(), "moving-0");
    EXPECT_EQ(content->heading()->hero(), "Zero KB");
    EXPECT_EQ(content->itemList()->spinningRow(), 0);
    EXPECT_FALSE(sheet->allowsDismissal());
    EXPECT_FALSE(sheet->hostedSheet().escapeDismisses());
    f.shoot(*sheet, "moving-0");

    CleanupProgressState progress;
    // Three rows are dealt with: Browser cache and the installer moved, 1.83 + 0.612 = 2.442 GB,
    // and Old logs skipped. A skipped row counts as completed but adds no bytes. The completed
    // count is also the index of the next row, so row 3 spins.
    progress.completedPlanItems = 3;
    progress.totalPlanItems = 5;
    progress.movedBytes = 2'442'000'000;
    progress.skippedPlanItemIDs = {f.plan.items[1].id};
    f.model->progress = progress;
    f.publish();
    EXPECT_EQ(sheet->stage()->key(), "moving-3");
    EXPECT_EQ(content->heading()->hero(), "2.44 GB");
    EXPECT_EQ(content->heading()->caption(), "of 6.98 GB moved to Trash");
    EXPECT_EQ(content->itemList()->spinningRow(), 3);
    f.shoot(*sheet, "moving-3");

    // The receipt's total leaves out Old logs: 6.983 - 0.245 = 6.738 GB. The skipped row is a
    // failure and not a recovery item, hence the erase at index 1, its place in the plan.
    CleanupRecord record = test::receiptOf(f.plan, 6'738'000'000);
    record.failures = {{Uuid::random(), "Old logs", "The file is in use"}};
    record.recoveryItems.erase(record.recoveryItems.begin() + 1);
    f.model->latest = record;
    f.model->activity = CleanupActivity::idle;
    f.model->progress.reset();
    f.publish();
    EXPECT_EQ(sheet->stage()->key(), "trash");
    EXPECT_EQ(content->heading()->caption(), "in Trash \u00B7 1 skipped, still using space until it's deleted.");
    EXPECT_EQ(content->itemList()->spinningRow(), -1);
    EXPECT_TRUE(sheet->allowsDismissal());
    f.shoot(*sheet, "trash");

    // The receipt stays as it is during this loop, so the activity alone picks the stage.
    // Dismissal is refused in all three.
    const std::pair<CleanupActivity, std::string> running[] = {{CleanupActivity::emptyingTrash, "emptying"},
                                                                {CleanupActivity::purging, "deleting"},
                                                                {CleanupActivity::restoring, "undoing"}};
    for (const auto& [activity, key] : running) {
        f.model->activity = activity;
        f.publish();
        EXPECT_EQ(sheet->stage()->key(), key);
        EXPECT_FALSE(sheet->allowsDismissal());
        f.shoot(*sheet, key);
    }

    f.model->activity = CleanupActivity::idle;
    f.model->emptying = TrashEmptyingResult::emptied();
    // 212 + 6.738 = 218.738 GB. The freed stage shows the volume's free space after emptying,
    // 218.74 GB, and not the amount removed.
    f.model->volume.available = 218'738'000'000;
    f.publish();
    EXPECT_EQ(sheet->stage()->key(), "freed");
    EXPECT_EQ(content->heading()->hero(), "218.74 GB");
    EXPECT_EQ(content->heading()->caption(), "free on Computer now");
    f.shoot(*sheet, "freed");

    f.model->emptying.reset();
    f.model->latest->recoveryState = RecoveryState::restored;
    f.publish();
    EXPECT_EQ(sheet->stage()->key(), "undone");
    EXPECT_EQ(content->heading()->hero(), "Undone");
    f.shoot(*sheet, "undone");

    // A newer cleanup replaces the receipt under the open sheet: no stage, empty content.
    f.model->latest = test::receiptOf(test::planOf({1}), 1);
    f.publish();
    // With no stage there is nothing to act on, so dismissal has to be allowed or the empty sheet
    // could not be closed.
    EXPECT_FALSE(sheet->stage());
    EXPECT_FALSE(content->isVisible());
    EXPECT_TRUE(sheet->allowsDismissal());
}

TEST(CleanupSheetView, NotesQueueAndTheDeleteForGoodSwitch) {
    SheetFixture f;
    f.model->floor = FreeSpaceFloorReview{f.plan.id, 20'000'000'000, 1, 2};
    // Three waiting reviews under two names: the badge counts 3 but names Claude Code once.
    f.agent->agent.waitingClientNames = {"Claude Code", "Claude Code", "An AI agent"};
    auto sheet = f.sheet();
    CleanupSheetContent* content = sheet->content();
    auto* floorNote = sheet->findChild<ReviewReasonNoteView*>("dravik.cleanup.floorReview");
    ASSERT_NE(floorNote, nullptr);
    EXPECT_TRUE(floorNote->isVisible());
    EXPECT_EQ(floorNote->note().title, "Under 20 GB free");
    auto* queue = sheet->findChild<SymbolTextBadge*>("dravik.cleanup.queue");
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->content().text, "3 more reviews waiting from Claude Code and An AI agent");
    EXPECT_EQ(queue->toolTip(), "They open here one at a time, after you approve or decline this one.");
    QCheckBox* box = sheet->findChild<QCheckBox*>("dravik.cleanup.deleteForGoodAfter");
    ASSERT_EQ(box, content->deleteForGoodSwitch());
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(content->deleteForGoodAfter());
    box->click();
    EXPECT_TRUE(content->deleteForGoodAfter());

    // The agent's note takes the floor's place, on the source's change.
    f.agent->agent.proposal = CleanupSheetAgentValues::Proposal{
        ReviewReasonNote{"sparkles", "Claude Code proposed this", "To make room for a build"}, true, "Claude Code"};
    f.agent->notify();
    turn();
    // The pointer found earlier still serves: the sheet gives the existing note new content and a
    // new object name instead of building a second view. The old name no longer leads to it.
    EXPECT_EQ(floorNote->objectName(), "dravik.cleanup.agentProposal");
    EXPECT_EQ(floorNote->note().title, "Claude Code proposed this");
    EXPECT_EQ(test::a11y(box).name, "Claude Code asked to free the space now");
    f.shoot(*sheet, "review-notes");
}

// The visible widgets of `sheet` that reach past its edges; a widget in a
// scroll area's view counts by the view, which clips it.
QStringList outside(QWidget* sheet) {
    QStringList out;
    for (QWidget* w : sheet->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(sheet)) continue;
        bool scrolled = false;
        // Climbs the parents in search of a scroll area's viewport. The climb starts at the
        // parent, so the viewport itself is still measured, while what scrolls inside it may reach
        // past the sheet's edges.
        for (QWidget* up = w->parentWidget(); up && up != sheet && !scrolled; up = up->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(up->parentWidget()); area && area->viewport() == up)
                scrolled = true;
        if (scrolled) continue;
        const QRect at(w->mapTo(sheet, QPoint(0, 0)), w->size());
        if (!sheet->rect().contains(at))
            out << QString("%1 %2 at %3,%4 %5x%6")
                       .arg(w->metaObject()->className(), w->objectName())
                       .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
    }
    return out;
}

// An agent's review as the window opens it: the sheet shows first, and the
// agent's note arrives once the proposal is linked to the plan. At the
// window's default and smallest sizes, in light and dark, for a short
// reason, one of 2,000 characters and one of many lines: the total, who
// asks and the start of the reason show uncut, a reason past six lines
// scrolls inside its note, the item list gives way, and nothing of the
// sheet lies outside it or the window.
TEST(CleanupSheetView, AnAgentsReviewShowsWhoAsksAndWhyInEveryWindow) {
    std::string longReason;
    // The loop overshoots and the resize trims to exactly 2,000 characters. The sentence is plain
    // ASCII, so the cut can't split a character.
    while (longReason.size() < 2000)
        longReason += "Old simulator caches and build products that these projects rebuild on their own. ";
    longReason.resize(2000);
    std::string manyLines;
    for (int i = 1; i <= 40; ++i) manyLines += "Line " + std::to_string(i) + " of the reason\n";
    const struct {
        const char* key;
        std::string text;
        QString start;
        bool scrolls;
    } reasons[] = {{"short", "Free 20 GB so the Xcode build can finish", "Free 20 GB so the Xcode build", false},
                   {"long", longReason, "Old simulator caches and build products", true},
                   {"lines", manyLines, "Line 1 of the reason", true}};
    const struct {
        const char* key;
        QSize size;
    } windows[] = {{"default", {1440, 820}}, {"smallest", {980, 650}}};

    for (const auto& reason : reasons) {
        for (const auto& size : windows) {
            SCOPED_TRACE(std::string(reason.key) + " reason, " + size.key + " window");
            SheetFixture f;
            // Ten rows would take 10 * 62 + 12 = 632 points, more than the 384 at which the list
            // stops growing, so there is a full list to give way when the note needs room.
            f.plan = test::planOf(std::vector<std::int64_t>(10, 2'400'000'000));
            f.model->active = f.plan;
            QMainWindow window;
            window.menuBar()->addMenu(QStringLiteral("Dravik"));
            auto* central = new QWidget;
            window.setCentralWidget(central);
            window.resize(size.size);
            window.show();
            auto* host = new SheetHost(central);
            auto* sheet = new CleanupSheet(f.model, f.agent, f.plan);
            const int id = host->present(sheet->hostedSheet());
            QObject::connect(sheet, &CleanupSheet::preferredSizeChanged, host,
                             [host, id, sheet] { host->resizeSheet(id, sheet->sizeHint()); });
            turn();
            f.agent->agent.proposal = CleanupSheetAgentValues::Proposal{
                ReviewReasonNote{"sparkle", "Suggested by Claude Code", reason.text, "dravik.cleanup.agentProposal"},
                false, "Claude Code"};
            f.agent->notify();
            turn();

            auto* note = sheet->findChild<ReviewReasonNoteView*>("dravik.cleanup.agentProposal");
            ASSERT_NE(note, nullptr);
            ASSERT_TRUE(note->isVisible());
            EXPECT_EQ(note->textArea()->verticalScrollBar()->maximum() > 0, reason.scrolls);
            EXPECT_EQ(note->textArea()->verticalScrollBar()->value(), 0);
            EXPECT_LE(note->height(), 260) << "a long reason keeps to its note";
            EXPECT_TRUE(central->rect().contains(QRect(sheet->mapTo(central, QPoint(0, 0)), sheet->size())));
            EXPECT_EQ(outside(sheet), QStringList());
            CleanupSheetItemList* list = sheet->content()->itemList();
            EXPECT_GE(list->height(), 62) << "at least one row shows";
            // Light goes first because nothing in this loop sets the appearance back; the next
            // window starts with a fixture of its own.
            for (const bool dark : {false, true}) {
                if (dark) f.design.setAppearance(AppearancePreference::dark);
                turn();
                EXPECT_TRUE(test::screenshotShows(
                    central,
                    std::string(DRAVIK_SCREENSHOT_DIR) + "/cleanup-sheet-agent-" + reason.key + "-" + size.key +
                        (dark ? "-dark" : "") + ".png",
                    {"Suggested by Claude Code", reason.start, sheet->content()->heading()->hero(),
                     sheet->content()->heading()->caption()}));
            }
        }
    }
}

// Focus depends on an active window: QApplication::focusWidget() is null while the application has
// none. The focus may also arrive some events after activation, so the test waits for it instead
// of reading it once.
TEST(CleanupSheetView, HeadingTakesFocusWhenTheSheetOpens) {
    SheetFixture f;
    auto sheet = std::make_unique<CleanupSheet>(f.model, f.agent, f.plan);
    sheet->show();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == sheet->content()->heading(); }));
}

// Opens in the middle of a move with one row done, so the first row has its final state and the
// second is under way. The texts are read through Qt's accessibility interface, the route a screen
// reader takes.
TEST(CleanupSheetView, RowsReadAsOneElementWithTheirState) {
    SheetFixture f;
    f.model->active.reset();
    f.model->activity = CleanupActivity::executing;
    CleanupProgressState progress;
    progress.completedPlanItems = 1;
    f.model->progress = progress;
    auto sheet = f.sheet();
    CleanupSheetItemList* list = sheet->content()->itemList();
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(view, nullptr);
    QAccessibleInterface* first = nullptr;
    QAccessibleInterface* second = nullptr;
    for (int i = 0; i < view->childCount(); ++i) {
        QAccessibleInterface* child = view->child(i);
        if (child && child->text(QAccessible::Name).startsWith("Browser cache")) first = child;
        if (child && child->text(QAccessible::Name).startsWith("Old logs")) second = child;
    }
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->text(QAccessible::Name), "Browser cache, ~/.cache/browser, 1.83 GB");
    EXPECT_EQ(first->text(QAccessible::Description), "In Trash");
    EXPECT_EQ(second->text(QAccessible::Description), "Moving");
    EXPECT_EQ(list->model()->data(list->model()->index(3, 0), Qt::ToolTipRole).toString(),
              QString::fromStdString(f.plan.items[3].path) + "\n" + "Rebuilt when needed.");
}

// Four rows take 4 * 62 + 12 = 260 points. The crates would add 159, giving 419, which the limit
// cuts to 384. The second click must bring back 260.
TEST(CleanupSheetView, AChevronClickOpensTheCratesAndGrowsTheList) {
    SheetFixture f;
    f.plan.items.resize(4);  // the build copies last, so the list does not reach its limit
    f.model->active = f.plan;
    auto sheet = f.sheet();
    CleanupSheetItemList* list = sheet->content()->itemList();
    EXPECT_EQ(list->height(), 4 * 62 + 12);
    const QRect chevron = list->chevronRect(3);
    ASSERT_FALSE(chevron.isEmpty());
    EXPECT_TRUE(list->chevronRect(0).isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, chevron.center());
    turn();
    EXPECT_TRUE(list->isExpanded(3));
    EXPECT_EQ(list->height(), 384) << "twelve crates add 159 points, up to the limit";
    EXPECT_EQ(list->row(3).chevron->accessibilityLabel, "Hide the crates");
    EXPECT_EQ(list->row(3).crates->more, "and 6 more crates");
    f.shoot(*sheet, "review-crates");
    // The chevron's place is asked for again, because the list has been laid out anew since the
    // first click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->chevronRect(3).center());
    turn();
    EXPECT_FALSE(list->isExpanded(3));
    EXPECT_EQ(list->height(), 4 * 62 + 12);
}

// 10,000 rows would be 620,012 points high, but the list stays at 384, room for six rows of 62 and
// part of a seventh. The bound of 12 leaves some slack and still fails if the list prepares the
// whole plan.
TEST(CleanupSheetView, ALongPlanPresentsOnlyTheRowsInSight) {
    SheetFixture f;
    std::vector<std::int64_t> sizes(10'000, 1'000'000);
    f.plan = test::planOf(sizes);
    f.model->active = f.plan;
    auto sheet = f.sheet();
    CleanupSheetItemList* list = sheet->content()->itemList();
    EXPECT_EQ(list->height(), 384);
    list->viewport()->repaint();
    EXPECT_GT(list->presentedRowCount(), 0);
    EXPECT_LT(list->presentedRowCount(), 12);
}

TEST(CleanupSheetView, DismissalClosesTheSheetInTheModel) {
    SheetFixture f;
    auto sheet = f.sheet();
    // A copy of what the host is given, whose dismissed callback has to work after the sheet is
    // gone. Its content and heading pointers dangle after the reset, so they are compared before
    // it.
    SheetHost::Sheet hosted = sheet->hostedSheet();
    EXPECT_EQ(hosted.content, sheet.get());
    EXPECT_EQ(hosted.heading, sheet->content()->heading());
    EXPECT_EQ(hosted.size.width(), 640);
    EXPECT_TRUE(hosted.escapeDismisses());
    sheet.reset();  // the host deletes the sheet before it reports the dismissal
    hosted.dismissed();
    EXPECT_EQ(f.model->closeCalls, 1);
}

// The sheet of the real model: a real scan of cache files, the selection
// it made, its plan, then the real move into the Trash.
TEST(CleanupSheetView, ShowsTheRealModelsPlanAndItsMove) {
    test::DesignScope design;
    test::FixtureModel f;
    f.home.layOutEverything();
    f.make();
    // settle() follows the setup, the scan, the selection, the plan and the move, because the code
    // after it reads what that step left behind.
    f.settle();
    f.publishScan();
    f.settle();
    TessikModel& m = f.model();
    std::vector<ScanCandidate> caches;
    for (const ScanCandidate& c : m.selection().displayCandidates())
        if (c.category == ScanCategory::caches && c.isSelectable()) caches.push_back(c);
    ASSERT_FALSE(caches.empty());
    m.selection().setSelection(caches, true);
    f.settle();
    ASSERT_FALSE(m.selection().selectedCandidates().empty());
    m.review().prepareCleanupPlan();
    f.settle();
    const std::optional<CleanupPlan> plan = m.review().presentedCleanupSheetPlan();
    ASSERT_TRUE(plan);

    auto agent = std::make_shared<NoAgentProposals>();
    CleanupSheet sheet(f.modelPointer(), agent, *plan);
    sheet.resize(sheet.sizeHint());
    sheet.show();
    turn();
    ASSERT_TRUE(sheet.stage());
    EXPECT_EQ(sheet.stage()->key(), "review");
    EXPECT_EQ(sheet.content()->itemList()->itemCount(), static_cast<int>(plan->items.size()));
    EXPECT_EQ(sheet.content()->itemList()->row(0).title, plan->items[0].displayName);
    EXPECT_EQ(test::a11y(sheet.content()->meter()).name.startsWith(
                  QString::fromStdString(m.volume().selectedVolume()->name)),
              true);

    // The test doesn't notify the sheet of the move; it has to follow the real model's own notices
    // from review to Trash. The turn after settle() lets it lay out the new stage.
    m.cleanup().executeActivePlan(false);
    f.settle();
    turn();
    ASSERT_TRUE(sheet.stage());
    EXPECT_EQ(sheet.stage()->kind(), Kind::inTrash);
    EXPECT_EQ(sheet.content()->itemList()->row(0).accessibilityValue, "In Trash");
    EXPECT_TRUE(test::screenshotShows(&sheet, DRAVIK_SCREENSHOT_DIR "/cleanup-sheet-real-model.png",
                                      {sheet.content()->heading()->hero(),
                                       QString::fromStdString(sheet.content()->itemList()->row(0).title)}));
}

}  // namespace
}  // namespace dravik
