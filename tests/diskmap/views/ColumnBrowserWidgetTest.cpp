/*
 * Drives the disk map's column browser as a real Qt widget and checks its geometry, clicks, hover,
 * prompts, panels and the delayed closing of columns. A fixed tree of nodes is cut into a
 * breadcrumb path by presentationAt, and the fixture's inputs() wraps that path with callbacks
 * that record what the browser asks for. A row click therefore only leaves an id in a list; the
 * displayed path changes when a test passes new inputs. Clock, main executor and alerts are test
 * doubles, so delayed work and dialog answers happen when a test steps them.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <numbers>

#include "../MapFixtures.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "design/views/DesignContext.h"
#include "design/views/TessikButton.h"
#include "diskmap/SunburstLayout.h"
#include "diskmap/views/DiskMapBrowserColumn.h"
#include "diskmap/views/DiskMapBrowserRowDelegate.h"
#include "diskmap/views/DiskMapColumnBrowser.h"
#include "diskmap/views/DiskSunburstChart.h"
#include "qt/QtTestSupport.h"
#include "qt/RecordingAlertPresenter.h"

namespace dravik {
namespace {

using test::folder;
using test::pseudo;

// A disk of Users (with 200 folders in /Users/me, and 200 more in its
// first folder) beside free space, the Trash, protected space and a file
// held open.
std::shared_ptr<const DiskMapNode> sampleDisk(int rows = 200) {
    std::vector<DiskMapNode> mine;
    for (int i = 0; i < rows; ++i) {
        const std::string path = "/Users/me/Folder " + std::to_string(i);
        std::vector<DiskMapNode> inner;
        // Folder 0 gets as many children as there are rows and the others get one, so opening
        // Folder 0 puts two long lists side by side for the hover test.
        for (int j = 0; j < (i == 0 ? rows : 1); ++j)
            inner.push_back(folder(path + "/inner " + std::to_string(j), 1'000'000 - j));
        // The size is summed before the vector is moved into the folder. With 200 rows Folder 0
        // comes to 200 × 1,000,000 − (0 + … + 199) = 199,980,100, and every other folder to
        // 1,000,000.
        std::int64_t size = 0;
        for (const auto& n : inner) size += n.size;
        mine.push_back(folder(path, size, std::move(inner)));
    }
    // This total is also taken before the list is moved away below. With 200 rows it is
    // 199,980,100 + 199 × 1,000,000 = 398,980,100.
    std::int64_t mineSize = 0;
    for (const auto& n : mine) mineSize += n.size;
    auto root = std::make_shared<DiskMapNode>(pseudo(
        "disk://root", "Computer", mineSize + 160'000'000'000,
        {folder("/Users", mineSize + 20'000'000'000, {folder("/Users/me", mineSize, std::move(mine)),
                                                       folder("/Users/Shared", 20'000'000'000)}),
         pseudo("disk://other-used", "Other used space", 30'000'000'000),
         pseudo("trash:///", "Trash", 4'000'000'000),
         pseudo("disk://hidden/residual", "System Data", 26'000'000'000),
         pseudo("disk://hidden/held/7-42", "render.mov", 12'000'000'000),
         pseudo("disk://available", "Available space", 88'000'000'000)}));
    return root;
}

// The presentation of `root` open at the nodes of `pathIDs` (root first).
std::shared_ptr<DiskMapPresentation> presentationAt(std::shared_ptr<const DiskMapNode> root,
                                                    const std::vector<std::string>& pathIDs) {
    // The breadcrumb holds raw pointers into the tree, which stay valid because the presentation
    // also owns the root.
    auto p = std::make_shared<DiskMapPresentation>();
    p->root = root;
    const DiskMapNode* node = root.get();
    p->breadcrumbNodes.push_back(node);
    // Starts at 1 because the root is already pushed; the first id is not compared with it. An id
    // that matches no child leaves the node unchanged, so the same node is pushed again instead of
    // failing.
    for (std::size_t i = 1; i < pathIDs.size(); ++i) {
        // Reassigning node inside the loop is harmless, as the range was bound to the old node's
        // children when the loop began.
        for (const auto& child : node->children)
            if (child.id == pathIDs[i]) node = &child;
        p->breadcrumbNodes.push_back(node);
    }
    // The shared pointer is an aliasing one: it points at the crumb but shares ownership of the
    // root, so a layout keeps the whole tree alive and no node is copied.
    for (const DiskMapNode* crumb : p->breadcrumbNodes)
        p->columnLayouts.emplace(crumb->id, SunburstLayoutSnapshot(std::shared_ptr<const DiskMapNode>(root, crumb), 1));
    p->currentNode = p->breadcrumbNodes.back();
    return p;
}

// Each test gets fresh copies of these members. The callbacks capture the fixture, so a browser
// must not outlive it; the tests hold theirs in a local variable, which is destroyed first.
class ColumnBrowserWidget : public ::testing::Test {
protected:
    test::DesignScope design;
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<test::RecordingAlertPresenter> alerts = std::make_shared<test::RecordingAlertPresenter>();
    WorkerPool pool{1};  // the chart's rings; joined before the executor and clock go
    // One hover state is handed to both the browser and the chart, which is how a row and a
    // segment can light each other.
    DiskMapHoverState hover;
    std::shared_ptr<const DiskMapNode> disk = sampleDisk();
    std::vector<std::string> opened;
    std::vector<std::pair<std::size_t, bool>> selections;
    int emptied = 0;
    // Looked up when the status callback runs, so a test can change a file's state behind an open
    // alert without passing new inputs. An id that is absent counts as idle.
    std::map<std::string, HeldFileStatus> held;
    // The file's id with the force flag: false for an ordinary quit, true for a forced one.
    std::vector<std::pair<std::string, bool>> quits;
    ProtectedSpaceStatus measureStatus = ProtectedSpaceStatus::idle;

    // Size and inputs are set before the window is shown, and the call returns after exposure and
    // one round of events, so that row rectangles and mouse positions are usable at once.
    std::unique_ptr<DiskMapColumnBrowser> makeBrowser(const std::vector<std::string>& pathIDs, int width = 900) {
        auto browser = std::make_unique<DiskMapColumnBrowser>(
            hover, DiskMapColumnBrowser::Services{executor, clock, alerts});
        browser->resize(width, 480);
        browser->setInputs(inputs(pathIDs));
        browser->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
        QCoreApplication::processEvents();
        return browser;
    }

    // Builds a new presentation on each call but over the same disk, so a node keeps its address
    // from one set of inputs to the next. The raw pointers in path are backed by the presentation
    // stored next to them.
    DiskMapColumnBrowserInputs inputs(const std::vector<std::string>& pathIDs) {
        DiskMapColumnBrowserInputs in;
        auto p = presentationAt(disk, pathIDs);
        in.path = p->breadcrumbNodes;
        in.presentation = p;
        in.open = [this](const DiskMapNode& n) { opened.push_back(n.id); };
        in.setSelection = [this](const std::vector<ScanCandidate>& c, bool on) { selections.emplace_back(c.size(), on); };
        in.isSelected = [](const ScanCandidate&) { return false; };
        in.trashAction = {[this] { ++emptied; }, true, false};
        in.measureAction = {true, measureStatus, [] {}};
        // One id alone has holders. Preview is listed before Mail, while the tests expect "Mail
        // and Preview", so the titles cannot simply follow the order given here.
        in.heldAction.file = [](const std::string& id) -> std::optional<HeldFile> {
            if (id != "disk://hidden/held/7-42") return std::nullopt;
            HeldFile file;
            file.holders = {{10, "Preview"}, {11, "Mail"}};
            return file;
        };
        in.heldAction.status = [this](const std::string& id) {
            auto found = held.find(id);
            return found == held.end() ? HeldFileStatus::idle : found->second;
        };
        in.heldAction.quit = [this](const std::string& id, bool force) { quits.emplace_back(id, force); };
        return in;
    }

    // Returns a point in the list's viewport at the row's middle height. A negative x means the
    // horizontal centre; otherwise x counts from the row's left edge, so 10 lands near the start
    // of the row.
    static QPoint rowPoint(DiskMapBrowserColumn& column, const std::string& id, int x = -1) {
        const auto row = column.rowModel()->rows().rowOf(id);
        // A missing id is recorded as a failure but does not stop the helper, since a fatal
        // assertion cannot be used in a function that returns a value. The point then falls back
        // to row 0.
        EXPECT_TRUE(row) << id;
        const QRect rect = column.list()->visualRect(column.rowModel()->index(static_cast<int>(row.value_or(0))));
        return {x < 0 ? rect.center().x() : rect.left() + x, rect.center().y()};
    }

    // Writes a picture for people to look at; the test checks that it was saved, not what it
    // shows. The image is filled with the surface colour first so that unpainted areas are not
    // left undefined.
    static void screenshot(QWidget& widget, const std::string& name) {
        QCoreApplication::processEvents();  // rebuilt headers and panels are laid out
        std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
        QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(DesignContext::shared().color(TXColor::surface));
        widget.render(&image);
        EXPECT_TRUE(image.save(QString::fromStdString(std::string(DRAVIK_SCREENSHOT_DIR) + "/" + name + ".png")));
    }
};

TEST_F(ColumnBrowserWidget, ColumnsHaveTheExactWidthDividersAndTheBackControlOnTheLeadingColumn) {
    auto browser = makeBrowser({"disk://root", "usage:///Users", "usage:///Users/me"});
    const auto columns = browser->columns();
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(browser->presentation().metrics.visibleCount, 2);
    // 449.5 points each: whole pixels alternate, the dividers in between.
    EXPECT_EQ(columns[0]->geometry(), QRect(0, 0, 450, columns[0]->height()));
    // Column 0 covers 0 to 449 and the divider sits at 450. Column 1 then covers 451 to 899, the
    // next divider sits at 900, and column 2 starts at 901.
    EXPECT_EQ(columns[1]->x(), 451);
    EXPECT_EQ(columns[1]->width(), 449);
    EXPECT_EQ(columns[2]->x(), 901);
    // At the trailing end, column 1 leads and names the root.
    EXPECT_EQ(browser->state().leadingColumn(), 1);
    EXPECT_TRUE(columns[1]->header().hasBack);
    EXPECT_EQ(columns[1]->header().titleTip, "Back to Computer");
    EXPECT_FALSE(columns[0]->header().hasBack);
    EXPECT_FALSE(columns[2]->header().hasBack);
    // The selected rows lead to the next column.
    EXPECT_EQ(columns[0]->inputs().selectedNodeID, "usage:///Users");
    screenshot(*browser, "browser-two-columns");

    // The back control scrolls to the root's column, which then leads.
    auto* back = columns[1]->headerRow()->findChild<QAbstractButton*>("columnBack");
    ASSERT_TRUE(back);
    back->click();
    EXPECT_EQ(browser->scrollAnimation().endValue().toInt(), 0);
    // Winds the animation forward by hand, so the test need not wait in real time for the scroll
    // to arrive.
    browser->scrollAnimation().setCurrentTime(DiskMapColumnBrowser::kBackMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(browser->state().leadingColumn(), 0);
    // With the root's column leading there is nothing further back, so no column may show the
    // control.
    for (auto* c : browser->columns()) EXPECT_FALSE(c->header().hasBack);
}

TEST_F(ColumnBrowserWidget, TheRootAloneIsOneWideColumnAndNarrowWidthsScroll) {
    auto browser = makeBrowser({"disk://root"}, 1200);
    ASSERT_EQ(browser->columns().size(), 1u);
    EXPECT_EQ(browser->columns()[0]->width(), 1200);
    screenshot(*browser, "browser-root");
    browser->resize(200, 480);
    QCoreApplication::processEvents();
    // The column stops shrinking at 340 although the window is only 200 wide, which leaves the
    // rest to be reached by scrolling.
    EXPECT_EQ(browser->columns()[0]->width(), 340);
}

TEST_F(ColumnBrowserWidget, ARowClickOpensItsNodeAndTheCheckboxSelectsItsCandidates) {
    auto browser = makeBrowser({"disk://root", "usage:///Users"});
    DiskMapBrowserColumn* users = browser->columns()[1];
    ASSERT_TRUE(users->list());
    // The click is only recorded and no new path is passed in, so the column pointers taken from
    // the browser remain usable afterwards.
    QTest::mouseClick(users->list()->viewport(), Qt::LeftButton, {}, rowPoint(*users, "usage:///Users/me"));
    EXPECT_EQ(opened, std::vector<std::string>{"usage:///Users/me"});

    // Pseudo rows come first in the root's column, then a divider, then folders.
    DiskMapBrowserColumn* root = browser->columns()[0];
    const auto& rows = root->rowModel()->rows();
    // Available space is the last child in sampleDisk but the first row here, so row order is not
    // child order and rows must be looked up by id.
    EXPECT_EQ(rows.at(0)->id, "disk://available");
    EXPECT_TRUE(rows.hasDivider());
    // The checkbox of a pseudo row is hidden: a click there opens the row.
    QTest::mouseClick(root->list()->viewport(), Qt::LeftButton, {}, rowPoint(*root, "trash:///", 10));
    EXPECT_EQ(opened.back(), "trash:///");
    // In Qt an invalid value for the check state role means the item has no checkbox at all, which
    // differs from an unchecked one.
    EXPECT_FALSE(root->rowModel()->data(root->rowModel()->index(0), Qt::CheckStateRole).isValid());
    EXPECT_TRUE(root->rowModel()->data(root->rowModel()->index(static_cast<int>(*rows.rowOf("usage:///Users"))),
                                       Qt::CheckStateRole).isValid());
}

TEST_F(ColumnBrowserWidget, HoverIsSharedWithTheChartAndRepaintsOnlyTheRowsWhoseFlagFlips) {
    auto browser = makeBrowser({"disk://root", "usage:///Users", "usage:///Users/me", "usage:///Users/me/Folder 0"});
    // The two columns in view hold 200 rows each.
    const auto columns = browser->columns();
    ASSERT_EQ(columns.size(), 4u);
    DiskMapBrowserColumn* mine = columns[2];
    DiskMapBrowserColumn* first = columns[3];
    ASSERT_EQ(mine->rowModel()->rowCount(), 200);
    ASSERT_EQ(first->rowModel()->rowCount(), 200);
    // Paints both lists immediately, so that a pending first paint is not counted among the
    // repaints measured below.
    mine->list()->viewport()->repaint();
    first->list()->viewport()->repaint();

    // A row under the pointer lights the chart's segment.
    DiskSunburstChart chart(hover, {&pool, executor, clock});
    DiskSunburstChartInputs chartInputs;
    // The chart is rooted at /Users/me, the first child of the first child, so its segments are
    // the same nodes as the rows of the third column.
    chartInputs.layout = SunburstLayoutSnapshot(
        std::shared_ptr<const DiskMapNode>(disk, &disk->children[0].children[0]), 1);
    chartInputs.fractions = {0.23, 0.95};
    chart.setInputs(chartInputs);
    chart.resize(400, 400);
    const std::string a = "usage:///Users/me/Folder 1";
    QTest::mouseMove(mine->list()->viewport(), rowPoint(*mine, a));
    QCoreApplication::processEvents();
    ASSERT_TRUE(chart.hoveredNode());
    EXPECT_EQ(chart.hoveredNode()->id, a);
    EXPECT_TRUE(mine->isRowHovered(a));

    // The pointer moves to the other column; leaving A after entering B keeps B.
    const int before = mine->rowDelegate()->paintCount() + first->rowDelegate()->paintCount();
    const std::string b = "usage:///Users/me/Folder 0/inner 3";
    QTest::mouseMove(first->list()->viewport(), rowPoint(*first, b));
    // The leave event is sent by hand after the move, to fix the awkward order: the old list
    // reports its exit when the new row already holds the hover, and must not clear it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(mine->list()->viewport(), &leave);
    QCoreApplication::processEvents();
    EXPECT_EQ(hover.nodeID().value(), b);
    EXPECT_FALSE(mine->isRowHovered(a));
    EXPECT_TRUE(first->isRowHovered(b));
    // A unlit, B lit: two row paints, never the columns' other rows.
    const int painted = mine->rowDelegate()->paintCount() + first->rowDelegate()->paintCount() - before;
    EXPECT_LE(painted, 2);
    // The lower bound shows that painting took place at all; without it a list that never
    // repainted would pass.
    EXPECT_GE(painted, 1);

    // The chart's hover reaches the row the other way: its first segment is Folder 0.
    const double ring0 = 0.23 + (0.95 - 0.23) / 2;
    // Just past the starting angle is enough to be inside the first segment: Folder 0 holds
    // 199,980,100 of 398,980,100, about half of the folder. The radius above is the middle of the
    // ring, 0.23 + 0.36 = 0.59 of the chart's half side.
    const double angle = SunburstLayout::startRadians + 0.01;
    // Turns the angle and radius into a point measured from the chart's centre; for a side of 400
    // it lies 0.59 × 200 = 118 from the middle.
    chart.updatePointer(QPointF(chart.side() / 2, chart.side() / 2) +
                        QPointF(std::cos(angle), std::sin(angle)) * ring0 * chart.side() / 2);
    QCoreApplication::processEvents();
    ASSERT_TRUE(chart.hoveredNode());
    EXPECT_EQ(chart.hoveredNode()->id, "usage:///Users/me/Folder 0");
    EXPECT_TRUE(mine->isRowHovered("usage:///Users/me/Folder 0"));
    // The hover state holds a single node, so lighting Folder 0 from the chart also puts out the
    // row in the other column.
    EXPECT_FALSE(first->isRowHovered(b));
}

TEST_F(ColumnBrowserWidget, EmptyingTheTrashAsksFirstAndCallsEmptyOnce) {
    auto browser = makeBrowser({"disk://root", "trash:///"});
    DiskMapBrowserColumn* trash = browser->columns()[1];
    auto* button = trash->headerRow()->findChild<TessikButton*>("columnEmptyTrash");
    ASSERT_TRUE(button);
    button->click();
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].title, "Permanently empty all Trash?");
    alerts->press("Cancel");
    EXPECT_EQ(emptied, 0);
    // The same button must ask again after a cancel; an earlier refusal is not remembered as an
    // answer.
    button->click();
    alerts->press("Empty Trash");
    EXPECT_EQ(emptied, 1);
    // Pressing a button takes the alert off the list, so an empty list means that no second
    // question followed.
    EXPECT_TRUE(alerts->alerts.empty());
}

TEST_F(ColumnBrowserWidget, HeldFilePromptQuitsThenAsksBeforeForcing) {
    auto browser = makeBrowser({"disk://root", "disk://hidden/held/7-42"});
    DiskMapBrowserColumn* column = browser->columns()[1];
    ASSERT_EQ(column->content().kind, DiskMapColumnContent::Kind::heldPrompt);
    auto* quit = column->panel()->findChild<TessikButton*>("heldQuit");
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->title(), "Quit Mail and Preview");
    quit->click();
    EXPECT_EQ(quits, (std::vector<std::pair<std::string, bool>>{{"disk://hidden/held/7-42", false}}));

    // The new status is followed by fresh inputs because the panel has to be rebuilt with its
    // force button. The column is then fetched again instead of relying on the earlier pointer.
    held["disk://hidden/held/7-42"] = HeldFileStatus::stillOpen;
    browser->setInputs(inputs({"disk://root", "disk://hidden/held/7-42"}));
    column = browser->columns()[1];
    screenshot(*browser, "browser-held");
    auto* force = column->panel()->findChild<TessikButton*>("heldForceQuit");
    ASSERT_TRUE(force);
    force->click();
    // No alert has been answered so far, so a count of one also shows that the ordinary quit went
    // ahead without asking.
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].title, "Force quit Mail and Preview?");
    alerts->press("Cancel");
    EXPECT_EQ(quits.size(), 1u);
    EXPECT_EQ(held["disk://hidden/held/7-42"], HeldFileStatus::stillOpen);

    // The holders let go while the alert is open: nothing is forced.
    force->click();
    // Erasing the entry makes the status idle while the question is still open. The browser must
    // read the status again when the button is pressed, not rely on what it was when the alert
    // appeared.
    held.erase("disk://hidden/held/7-42");
    alerts->press("Force Quit");
    EXPECT_EQ(quits.size(), 1u);
    // With the file open again the same button and the same answer do go through, which shows that
    // the status alone held back the previous attempt.
    held["disk://hidden/held/7-42"] = HeldFileStatus::stillOpen;
    force->click();
    alerts->press("Force Quit");
    EXPECT_EQ(quits.back(), (std::pair<std::string, bool>{"disk://hidden/held/7-42", true}));
}

TEST_F(ColumnBrowserWidget, PanelsStandInForEmptyColumnsAndTheMenuOffersMeasuring) {
    auto browser = makeBrowser({"disk://root", "disk://hidden/residual"});
    DiskMapBrowserColumn* residual = browser->columns()[1];
    ASSERT_EQ(residual->content().kind, DiskMapColumnContent::Kind::protectedPanel);
    auto* measure = residual->panel()->findChild<TessikButton*>("measureButton");
    ASSERT_TRUE(measure);
    EXPECT_EQ(measure->title(), "Measure…");
    screenshot(*browser, "browser-protected");

    DiskMapBrowserColumn* root = browser->columns()[0];
    const auto row = root->rowModel()->rows().rowOf("disk://hidden/residual");
    ASSERT_TRUE(row);
    auto menu = root->contextMenu(static_cast<int>(*row));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Measure with Admin Password…");

    // Shared has no children, so its column needs a panel in place of rows. While mapping runs
    // that panel says so; once mapping ends it reports nothing inside, without new inputs being
    // passed.
    browser->setMapping(true);
    browser->setInputs(inputs({"disk://root", "usage:///Users", "usage:///Users/Shared"}));
    EXPECT_EQ(browser->columns().back()->content().kind, DiskMapColumnContent::Kind::mappingPanel);
    screenshot(*browser, "browser-mapping");
    browser->setMapping(false);
    EXPECT_EQ(browser->columns().back()->content().kind, DiskMapColumnContent::Kind::nothingInside);
}

TEST_F(ColumnBrowserWidget, GoingBackKeepsTheClosedColumnsUntilTheCloseIsDue) {
    // Motion is switched on explicitly because the test depends on the slide and on the delayed
    // close that goes with it.
    design.accessibility->set({.reduceMotion = false});
    const std::vector<std::string> deep{"disk://root", "usage:///Users", "usage:///Users/me",
                                        "usage:///Users/me/Folder 0"};
    auto browser = makeBrowser(deep);
    // The path drops from four nodes to two, yet all four columns must remain for now so that the
    // closing ones can still be seen sliding away.
    browser->setInputs(inputs({"disk://root", "usage:///Users"}));
    EXPECT_EQ(browser->columns().size(), 4u);
    EXPECT_EQ(browser->scrollAnimation().duration(), DiskMapColumnBrowser::kSlideMs);
    // The order matters: the close must already be waiting on the clock before time is advanced,
    // or the step would pass before there was anything to wake.
    clock->waitForSleepers(1);
    clock->advance(0.3);
    // Waking the sleeper only queues the close on the main executor; the columns go when
    // runPending executes it on this thread.
    ASSERT_TRUE(executor->waitForJob());
    executor->runPending();
    EXPECT_EQ(browser->columns().size(), 2u);

    // Dark, with the first column's rows: a look at both appearances.
    design.setAppearance(AppearancePreference::dark);
    browser->setInputs(inputs({"disk://root", "usage:///Users", "usage:///Users/me"}));
    // Jumps to the end of the slide so the picture shows the columns at rest.
    browser->scrollAnimation().setCurrentTime(DiskMapColumnBrowser::kSlideMs);
    screenshot(*browser, "browser-two-columns-dark");
}

}  // namespace
}  // namespace dravik
