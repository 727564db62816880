/*
 * Checks how presentBrowserRow turns a node and its column's inputs into the state, texts, colours
 * and menu of one row. Each row test builds nodes with folder() or pseudo(), sets the answers in a
 * BrowserColumnFixture, and compares fields of the returned presentation. Most tests are tables
 * that take a fresh fixture per case, so no selection leaks from one case into the next. Menu
 * entries are compared as values and their actions are not run. The last test calls
 * diskMapRowBackground directly, since the background depends only on two flags and the
 * appearance.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BrowserFixtures.h"
#include "core/SharedFormatters.h"
#include "diskmap/DiskMapBrowserRowPresentation.h"
#include "diskmap/DiskMapPalette.h"
#include "diskmap/DiskMapTree.h"

namespace dravik {
namespace {

using test::folder;
using test::pseudo;
using State = DiskMapCollectionState;
using Action = DiskMapBrowserRowPresentation::CheckboxAction;
using Entry = DiskMapBrowserRowPresentation::MenuEntry;

// Keeps the menu's order, so comparing the result with a list checks the order and the number of
// entries as well as the titles.
std::vector<std::string> menuTitles(const DiskMapBrowserRowPresentation& r) {
    std::vector<std::string> titles;
    for (const auto& e : r.menu) titles.push_back(e.title);
    return titles;
}

TEST(BrowserRow, TheCheckboxFollowsTheRowsCandidatesOrAddsTheRowsOwnPath) {
    // The size of 3000 matters: the cases weigh the selected candidates against it. Caches has a
    // child and Logs has none, which decides between "Add all of Caches" and "Add Logs".
    const DiskMapNode caches = folder("/Users/a/Library/Caches", 3000, {folder("/Users/a/Library/Caches/x", 3000)});
    const DiskMapNode logs = folder("/Users/a/Library/Logs", 10);
    struct Case {
        const char* name;
        const DiskMapNode* node;
        // Runs on the case's own fixture before the inputs are built. It takes the fixture as an
        // argument because the fixture does not exist yet when the table is made.
        std::function<void(test::BrowserColumnFixture&)> setUp;
        State state;
        std::string symbol;
        TXColor color;
        bool enabled;
        Action action;
        std::string help, label;
        std::vector<std::string> menu;
    };
    // A partly filled box can stand for either action. With one of three selected a click still
    // adds, and the help counts all 3 items, not the 2 that are left. Once every bulk candidate is
    // selected a click removes, even if the state is still partial. A single selected item of 1000
    // in a folder of 3000 is such a case: nothing is left to add, yet 2000 remain uncovered.
    const std::vector<Case> cases{
        {"one of three selected",
         &caches,
         [&](auto& f) { f.selected.insert(f.give(caches, 3)[1]->id); },
         State::partial,
         "minus.square.fill",
         TXColor::accentDeep,
         true,
         Action::select,
         "Add 3 cleanup items in Caches to cleanup",
         "Add cleanup items in Caches to cleanup",
         {}},
        {"all selected",
         &caches,
         [&](auto& f) {
             // The three items come to 6000, which covers the folder's 3000, so the state is `all`
             // and not `partial`.
             for (const auto& c : f.give(caches, 3)) f.selected.insert(c->id);
         },
         State::all,
         "checkmark.square.fill",
         TXColor::accentDeep,
         true,
         Action::deselect,
         "Remove the cleanup items in Caches from cleanup",
         "Remove cleanup items in Caches from cleanup",
         {}},
        {"every item selected, but they fill only part of the folder",
         &caches,
         [&](auto& f) { f.selected.insert(f.give(caches, 1)[0]->id); },
         State::partial,
         "minus.square.fill",
         TXColor::accentDeep,
         true,
         Action::deselect,
         "Remove the cleanup items in Caches from cleanup",
         "Remove cleanup items in Caches from cleanup",
         {}},
        {"the folder itself selected",
         &caches,
         [&](auto& f) {
             // This candidate has the folder's own path. Its size of 10 is far below 3000, so a
             // state of `all` has to come from the matching path and not from the sizes.
             auto own = std::make_shared<const ScanCandidate>(test::candidate(caches.path, 10));
             f.candidatesByNodeID[caches.id] = {own};
             f.bulkCandidatesByNodeID[caches.id] = {own};
             f.selected.insert(own->id);
         },
         State::all,
         "checkmark.square.fill",
         TXColor::accentDeep,
         true,
         Action::deselect,
         "Remove the cleanup items in Caches from cleanup",
         "Remove cleanup items in Caches from cleanup",
         {}},
        {"every bulk item selected, a withheld one not",
         &caches,
         [&](auto& f) {
             const auto all = f.give(caches, 3);
             // The middle item stays listed for the node but leaves the bulk list. The two
             // selected ones come to 1000 + 3000 = 4000, more than the folder's 3000, so it is the
             // unselected item that keeps the state at `partial`. The action is still `deselect`,
             // because it looks at bulk candidates only.
             f.bulkCandidatesByNodeID[caches.id] = {all[0], all[2]};
             f.selected.insert(all[0]->id);
             f.selected.insert(all[2]->id);
         },
         State::partial,
         "minus.square.fill",
         TXColor::accentDeep,
         true,
         Action::deselect,
         "Remove the cleanup items in Caches from cleanup",
         "Remove cleanup items in Caches from cleanup",
         {}},
        {"one candidate, none selected",
         &caches,
         [&](auto& f) { f.give(caches, 1); },
         State::none,
         "square",
         TXColor::secondary,
         true,
         Action::select,
         "Add 1 cleanup item in Caches to cleanup",
         "Add cleanup items in Caches to cleanup",
         {}},
        {"pickable folder without candidates",
         &caches,
         [&](auto& f) { f.pickable.insert(caches.path); },
         State::none,
         "square",
         TXColor::secondary,
         true,
         Action::pickPath,
         "Add all of Caches to cleanup",
         "Add all of Caches to cleanup",
         {"Add All of Caches to Cleanup"}},
        {"pickable item without children",
         &logs,
         [&](auto& f) { f.pickable.insert(logs.path); },
         State::none,
         "square",
         TXColor::secondary,
         true,
         Action::pickPath,
         "Add Logs to cleanup",
         "Add Logs to cleanup",
         {"Add Logs to Cleanup"}},
        {"every candidate withheld",
         &caches,
         [&](auto& f) {
             f.pickable.insert(caches.path);
             // Here the items stay in the bulk table and are held back by the predicate instead.
             // The folder is pickable too, but the checkbox does not fall back to adding the path:
             // it is disabled and its help sends the user into the folder. The menu entry remains
             // as the way to add the whole folder.
             for (const auto& c : f.give(caches, 2)) f.withheld.insert(c->id);
         },
         State::unavailable,
         "square",
         TXColor::tertiary,
         false,
         Action::select,
         "Open Caches to pick its items one at a time",
         "Open Caches to pick its items one at a time",
         {"Add All of Caches to Cleanup"}},
        {"bulk candidates of a pickable folder: the menu still adds the folder",
         &caches,
         [&](auto& f) {
             // Candidates take precedence over the folder's own path in the checkbox, so its
             // action is `select` and not `pickPath`. The menu is decided by the pickable path
             // alone.
             f.pickable.insert(caches.path);
             f.give(caches, 2);
         },
         State::none,
         "square",
         TXColor::secondary,
         true,
         Action::select,
         "Add 2 cleanup items in Caches to cleanup",
         "Add cleanup items in Caches to cleanup",
         {"Add All of Caches to Cleanup"}},
        {"nothing to select",
         &logs,
         [](auto&) {},
         State::unavailable,
         "square",
         TXColor::tertiary,
         false,
         Action::select,
         "No cleanup items are available in Logs",
         "No selectable cleanup items in Logs",
         {}},
    };
    for (const Case& c : cases) {
        test::BrowserColumnFixture f;
        c.setUp(f);
        // The column is the parent of both rows, as in the browser. The row's node comes from
        // outside this copy, so it is matched by its id and path and not by its address.
        const DiskMapNode column = folder("/Users/a/Library", 5000, {caches, logs});
        const auto r = presentBrowserRow(f.inputs(column), *c.node, false);
        EXPECT_EQ(r.state, c.state) << c.name;
        EXPECT_EQ(r.checkboxSymbol, c.symbol) << c.name;
        EXPECT_EQ(r.checkboxColor, c.color) << c.name;
        EXPECT_EQ(r.checkboxEnabled, c.enabled) << c.name;
        EXPECT_TRUE(r.checkboxVisible) << c.name;
        EXPECT_EQ(r.checkboxAction, c.action) << c.name;
        EXPECT_EQ(r.checkboxHelp, c.help) << c.name;
        EXPECT_EQ(r.checkboxLabel, c.label) << c.name;
        // The case name is streamed into each check because a failure in the loop would otherwise
        // not tell which row of the table it belongs to.
        EXPECT_EQ(menuTitles(r), c.menu) << c.name;
    }
}

TEST(BrowserRow, AggregatesAndPseudoRowsNeverAddTheirOwnPath) {
    // The fourth node is built with folder() and has an ordinary path, so a rule that looked only
    // for pseudo-nodes would miss it.
    const std::vector<DiskMapNode> nodes{
        pseudo("disk://available", "Available space", 10),
        pseudo("disk://other-used", "Other used space", 10),
        pseudo("trash:///", "Trash", 10),
        folder("/Users/.other", 10),
        pseudo("usage:///Root files", "Root files", 10),
    };
    // Taken by value because one of the nodes gets a new name below.
    for (DiskMapNode node : nodes) {
        if (node.id == "usage:///Users/.other") node.name = "Other folders";
        test::BrowserColumnFixture f;
        // canPick now says yes to the path, so a refusal can only come from what the row knows
        // about the node itself.
        f.pickable.insert(node.path);
        const auto r = presentBrowserRow(f.inputs(node), node, false);
        EXPECT_FALSE(r.ownPathPickable) << node.id;
        EXPECT_NE(r.checkboxAction, Action::pickPath) << node.id;
        EXPECT_TRUE(r.menu.empty()) << node.id;
    }
}

TEST(BrowserRow, PseudoRowsShowTheirIconKindAndAHiddenCheckbox) {
    struct Case {
        DiskMapNode node;
        std::string icon, kind, hint;
        bool pseudo, chevron;
    };
    // The last two rows differ only by a child: with one the node is a folder that opens, without
    // one it is a "mapped area" with no chevron. The residual and the held file have no children
    // either but still show a chevron. For the residual this relies on the fixture's measure
    // action, which is available and idle.
    const std::vector<Case> cases{
        {pseudo("trash:///", "Trash", 1), "trash.fill", "Trash", "Shows the items in the Trash on this disk.", true, false},
        {pseudo("disk://available", "Available space", 1), "internaldrive", "disk capacity",
         "Shows this portion of disk capacity.", true, false},
        {pseudo("disk://other-used", "Other used space", 1), "chart.pie.fill", "disk capacity",
         "Shows this portion of disk capacity.", true, false},
        {pseudo("disk://hidden/residual", "System Data", 1), "lock.fill", "disk capacity",
         "Shows this portion of disk capacity.", true, true},
        {pseudo("disk://hidden/held/3-4", "movie.mov", 1), "hourglass", "disk capacity",
         "Shows this portion of disk capacity.", true, true},
        {folder("/a", 1, {folder("/a/b", 1)}), "folder.fill", "folder", "Opens this folder in the storage map.", false,
         true},
        {folder("/a/b", 1), "doc.fill", "mapped area", "Shows this mapped area.", false, false},
    };
    for (const Case& c : cases) {
        test::BrowserColumnFixture f;
        const auto r = presentBrowserRow(f.inputs(c.node), c.node, false);
        EXPECT_EQ(r.icon, c.icon) << c.node.id;
        EXPECT_EQ(r.isPseudo, c.pseudo) << c.node.id;
        // A pseudo row hides its checkbox and dims its name, so one flag in the table settles both
        // checks.
        EXPECT_EQ(r.checkboxVisible, !c.pseudo) << c.node.id;
        EXPECT_EQ(r.nameColor, c.pseudo ? TXColor::secondary : TXColor::text) << c.node.id;
        EXPECT_EQ(r.accessibilityValue, SharedFormatters::shared().bytes(1) + ", " + c.kind) << c.node.id;
        EXPECT_EQ(r.accessibilityHint, c.hint) << c.node.id;
        EXPECT_EQ(r.accessibilityLabel, c.node.name) << c.node.id;
        EXPECT_EQ(r.showsChevron, c.chevron) << c.node.id;
    }
}

TEST(BrowserRow, TheResidualOffersMeasuringOnlyOnceFinishedAndNotWhileMeasuring) {
    struct Case {
        const char* name;
        bool available;
        ProtectedSpaceStatus status;
        bool chevron, entry;
    };
    // The id is the residual's and the fixture offers measuring, so only the name marks the scan
    // as unfinished. Both names must suppress the chevron and the menu entry.
    for (const char* unfinished : {"Scanning remaining space", "Unmapped space"}) {
        test::BrowserColumnFixture f;
        const DiskMapNode node = pseudo("disk://hidden/residual", unfinished, 1);
        const auto r = presentBrowserRow(f.inputs(node), node, false);
        EXPECT_FALSE(r.showsChevron) << unfinished;
        EXPECT_TRUE(r.menu.empty()) << unfinished;
    }
    // Chevron and menu entry part ways while a measurement runs: the row can still be opened, but
    // a second measurement cannot be started. A failure leaves both in place, so the user can try
    // again.
    const std::vector<Case> cases{
        {"finished", true, ProtectedSpaceStatus::idle, true, true},
        {"after a failure", true, ProtectedSpaceStatus::failed, true, true},
        {"while measuring", true, ProtectedSpaceStatus::measuring, true, false},
        {"no measurer", false, ProtectedSpaceStatus::idle, false, false},
    };
    const DiskMapNode node = pseudo("disk://hidden/residual", "System Data", 1);
    for (const Case& c : cases) {
        test::BrowserColumnFixture f;
        // The inputs are a copy per case, so the measure action can be changed without touching
        // the fixture.
        auto in = f.inputs(node);
        in.measureAction.isAvailable = c.available;
        in.measureAction.status = c.status;
        const auto r = presentBrowserRow(in, node, false);
        EXPECT_EQ(r.showsChevron, c.chevron) << c.name;
        EXPECT_EQ(r.menu.empty(), !c.entry) << c.name;
        if (c.entry) {
            EXPECT_EQ(r.menu.front(), (Entry{Entry::Action::measure, "Measure with Admin Password…", "lock.open"}));
        }
    }
}

TEST(BrowserRow, MenuHelpDotAndSelectionFollowTheNode) {
    test::BrowserColumnFixture f;
    // The app has a child, which gives the pick entry its "All of". That title keeps the name
    // Example.app, while the uninstall title drops the extension.
    const DiskMapNode app = folder("/Applications/Example.app", 10, {folder("/Applications/Example.app/Contents", 10)});
    f.pickable.insert(app.path);
    f.uninstallable.insert(app.path);
    const DiskMapNode column = folder("/Applications", 10, {app});
    // The layout is built from the column so that it holds a segment for the app. The at() calls
    // below throw if it does not.
    const SunburstLayoutSnapshot layout(column, 1);
    auto in = f.inputs(column);
    in.layout = &layout;
    in.selectedNodeID = app.id;
    auto r = presentBrowserRow(in, app, true);
    EXPECT_EQ(r.menu, (std::vector<Entry>{{Entry::Action::pick, "Add All of Example.app to Cleanup", "checkmark.square"},
                                          {Entry::Action::uninstall, "Uninstall Example…", "trash"}}));
    EXPECT_EQ(r.help, "Example.app");
    EXPECT_TRUE(r.isSelectedNode);
    EXPECT_TRUE(r.isSelected);
    // The two checks belong together: the third argument of presentBrowserRow must reach the
    // palette as its flag, and the second check makes sure that the flag changes the colour at
    // all.
    EXPECT_EQ(r.dotColor, DiskMapPalette::color(layout.segmentsByID().at(app.id), true));
    EXPECT_NE(r.dotColor, DiskMapPalette::color(layout.segmentsByID().at(app.id), false));

    // Without a segment the dot takes the path's colour; the picked
    // candidate gets the selected background but is no selected node.
    in.layout = &SunburstLayoutSnapshot::empty();
    in.selectedNodeID.reset();
    DiskMapNode leaf = folder("/Applications/x.dmg", 5);
    auto picked = std::make_shared<const ScanCandidate>(test::candidate(leaf.path, 5));
    // The selection is matched against the candidate on the node itself. Neither candidate table
    // of the fixture has an entry for this leaf.
    leaf.candidate = picked;
    in.selectedCandidateID = picked->id;
    r = presentBrowserRow(in, leaf, false);
    EXPECT_EQ(r.dotColor, DiskMapPalette::color(leaf.path));
    EXPECT_FALSE(r.isSelectedNode);
    EXPECT_TRUE(r.isSelected);

    // A pseudo-node explains itself in its help.
    const DiskMapNode held = pseudo("disk://hidden/held/1-2", "movie.mov", 1);
    EXPECT_EQ(presentBrowserRow(in, held, false).help, *DiskMapTree::explanation(held));
    const DiskMapNode available = pseudo("disk://available", "Available space", 1);
    // Not every pseudo-node has more to say: the help for available space is just its name.
    EXPECT_EQ(presentBrowserRow(in, available, false).help, "Available space");
}

TEST(BrowserRow, TheBackgroundFollowsSelectionHoverAndAppearance) {
    // In the dark appearance one colour serves the three states tested and only its opacity
    // changes, so even a row at rest is tinted: 0.18, then 0.3 under the pointer and 0.56 when
    // selected.
    const Rgba soft = [](Appearance a) { return resolve(TXColor::accentSoft, a); }(Appearance::dark);
    EXPECT_EQ(diskMapRowBackground(true, true, Appearance::dark), soft.opacity(0.56));
    EXPECT_EQ(diskMapRowBackground(false, true, Appearance::dark), soft.opacity(0.3));
    EXPECT_EQ(diskMapRowBackground(false, false, Appearance::dark), soft.opacity(0.18));
    // In the light appearance the states use different colours: the selected row takes the full
    // accent, the hovered one a raised surface at 0.82.
    EXPECT_EQ(diskMapRowBackground(true, false, Appearance::light), resolve(TXColor::accentSoft, Appearance::light));
    EXPECT_EQ(diskMapRowBackground(false, true, Appearance::light),
              resolve(TXColor::surfaceRaised, Appearance::light).opacity(0.82));
    // Only the alpha is compared, since the other channels of a fully transparent colour cannot be
    // seen.
    EXPECT_EQ(diskMapRowBackground(false, false, Appearance::light).a, 0);
}

}  // namespace
}  // namespace dravik
