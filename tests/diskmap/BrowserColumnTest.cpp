/*
 * Checks what one column of the disk map browser shows for a given node: its header, the kind of
 * content below it and the order of its rows. The fixture builds a set of inputs for a node, a
 * test changes the fields it cares about, and the presentation functions turn them into plain
 * values to compare. Header and content are worked out separately from the same inputs. Rows come
 * from the node's children alone. Nothing is drawn, so the expectations are on texts, flags and
 * ids.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BrowserFixtures.h"
#include "core/SharedFormatters.h"
#include "diskmap/DiskMapBrowserColumnPresentation.h"

namespace dravik {
namespace {

using test::folder;
using test::pseudo;
using Kind = DiskMapColumnContent::Kind;

// Three inputs decide the button: whether an action exists, whether it is available and whether
// emptying is under way. Without an action the button is hidden even when available is true;
// emptying changes the title and disables it.
TEST(BrowserColumn, TheTrashButtonIsAbsentDisabledWhileEmptyingOrUnavailableAndEnabledOtherwise) {
    test::BrowserColumnFixture f;
    const DiskMapNode trash = pseudo("trash:///", "Trash", 5'000'000);
    struct Case {
        const char* name;
        bool hasEmpty, isAvailable, isEmptying;
        bool shows;
        std::string title;
        bool enabled;
    };
    const std::vector<Case> cases{
        {"emptying", true, true, true, true, "Emptying…", false},
        {"unavailable", true, false, false, true, "Empty Trash", false},
        {"ready", true, true, false, true, "Empty Trash", true},
        {"no action", false, true, false, false, "", false},
    };
    for (const Case& c : cases) {
        auto in = f.inputs(trash);
        // A null function stands for having no action, and the do-nothing lambda for having one.
        in.trashAction = {c.hasEmpty ? std::function<void()>([] {}) : nullptr, c.isAvailable, c.isEmptying};
        const auto h = presentColumnHeader(in);
        EXPECT_EQ(h.showsEmptyTrash, c.shows) << c.name;
        EXPECT_EQ(h.emptyTrashTitle, c.title) << c.name;
        EXPECT_EQ(h.emptyTrashEnabled, c.enabled) << c.name;
        // The tip is the same in the three visible states, and is left unchecked when there is no
        // button to carry it.
        if (c.shows) {
            EXPECT_EQ(h.emptyTrashTip, "Permanently delete everything in the Trash");
        }
    }
    // Only Trash nodes carry the button.
    const DiskMapNode docs = folder("/Users/a/Documents", 10);
    EXPECT_FALSE(presentColumnHeader(f.inputs(docs)).showsEmptyTrash);

    const auto alert = emptyTrashAlert(trash);
    EXPECT_EQ(alert.title, "Permanently empty all Trash?");
    // The size goes through the same formatter as the code under test, so this pins the wording
    // and the node's size rather than a unit style.
    EXPECT_EQ(alert.message, "This deletes the " + SharedFormatters::shared().bytes(5'000'000) +
                                 " in this disk’s Trash and everything else in the Trash, including this "
                                 "computer’s. This cannot be undone.");
    EXPECT_EQ(alert.cancelTitle, "Cancel");
    EXPECT_EQ(alert.confirmTitle, "Empty Trash");
}

TEST(BrowserColumn, HeaderNamesTheNodeOrItsParentAndOffersUninstallAndMeasuringAgain) {
    test::BrowserColumnFixture f;
    const DiskMapNode app = folder("/Applications/Example.app", 1'234'567);
    // Uninstalling is looked up by path, so the set must hold the path of the node being shown.
    f.uninstallable.insert(app.path);
    auto in = f.inputs(app);
    auto h = presentColumnHeader(in);
    EXPECT_FALSE(h.hasBack);
    EXPECT_EQ(h.title, "Example.app");
    EXPECT_EQ(h.titleTip, "Example.app");
    EXPECT_EQ(h.sizeText, SharedFormatters::shared().bytes(1'234'567));
    EXPECT_TRUE(h.showsUninstall);
    EXPECT_EQ(h.uninstallTitle, "Uninstall…");
    EXPECT_EQ(h.uninstallTip, "Move Example.app and the data it keeps to the Trash");

    // A parent name adds the back button and takes over the tip and the accessibility label, but
    // the title still names the node itself.
    in.backParentName = "Applications";
    h = presentColumnHeader(in);
    EXPECT_TRUE(h.hasBack);
    EXPECT_EQ(h.title, "Example.app");
    EXPECT_EQ(h.titleTip, "Back to Applications");
    EXPECT_EQ(h.backAccessibilityLabel, "Back to Applications");

    // Measuring again: a measured residual (with children), a finished name, a measurer.
    const DiskMapNode measured =
        pseudo("disk://hidden/residual", "System Data", 9, {pseudo("disk://hidden/residual/a", "Area", 9)});
    // These nodes share one id with the measured one, so the id alone can't decide: this one lacks
    // children, and the next has children but a name used before the scan is finished.
    const DiskMapNode unmeasured = pseudo("disk://hidden/residual", "System Data", 9);
    const DiskMapNode unfinished = pseudo("disk://hidden/residual", "Unmapped space", 9,
                                          {pseudo("disk://hidden/residual/a", "Area", 9)});
    EXPECT_TRUE(presentColumnHeader(f.inputs(measured)).showsMeasureAgain);
    EXPECT_FALSE(presentColumnHeader(f.inputs(unmeasured)).showsMeasureAgain);
    EXPECT_FALSE(presentColumnHeader(f.inputs(unfinished)).showsMeasureAgain);
    // Same measured node as above with only the measurer switched off, which shows that it is
    // needed as well.
    auto noMeasurer = f.inputs(measured);
    noMeasurer.measureAction.isAvailable = false;
    EXPECT_FALSE(presentColumnHeader(noMeasurer).showsMeasureAgain);
}

// The kinds are tried in an order of precedence, and the cases set several conditions at once to
// pin it. A held file that is still known gives the prompt. A finished residual without children
// gives the protected panel even while mapping, but only with a measurer. A node with children
// gives the list even while mapping.
TEST(BrowserColumn, ContentIsTheHeldPromptProtectedPanelMappingPanelEmptyStateOrList) {
    test::BrowserColumnFixture f;
    HeldFile file;
    file.holders = {{10, "Preview"}};
    const DiskMapNode held = pseudo("disk://hidden/held/1-2", "movie.mov", 50);
    const DiskMapNode residual = pseudo("disk://hidden/residual", "System Data", 9);
    // Has the residual's id but an unfinished name, so it must wait in the mapping panel instead
    // of offering to measure.
    const DiskMapNode unfinished = pseudo("disk://hidden/residual", "Scanning remaining space", 9);
    const DiskMapNode emptyFolder = folder("/a", 0);
    const DiskMapNode full = folder("/b", 5, {folder("/b/c", 5)});
    struct Case {
        const char* name;
        const DiskMapNode* node;
        bool knowsFile, measurer, mapping;
        Kind expected;
    };
    const std::vector<Case> cases{
        {"held file known", &held, true, true, false, Kind::heldPrompt},
        {"held file gone falls through", &held, false, true, false, Kind::nothingInside},
        {"held file gone while mapping", &held, false, true, true, Kind::mappingPanel},
        {"residual that can be measured", &residual, false, true, true, Kind::protectedPanel},
        {"residual without a measurer", &residual, false, false, false, Kind::nothingInside},
        {"unfinished residual", &unfinished, false, true, true, Kind::mappingPanel},
        {"empty folder while mapping", &emptyFolder, false, true, true, Kind::mappingPanel},
        {"empty folder after mapping", &emptyFolder, false, true, false, Kind::nothingInside},
        {"folder with children", &full, false, true, true, Kind::list},
    };
    for (const Case& c : cases) {
        auto in = f.inputs(*c.node);
        // Answers only for the held node's id. Returning nothing plays a file that is no longer
        // held, and the column then falls back to the mapping or empty state.
        in.heldAction.file = [&](const std::string& id) -> std::optional<HeldFile> {
            if (c.knowsFile && id == held.id) return file;
            return std::nullopt;
        };
        in.measureAction.isAvailable = c.measurer;
        in.isMapping = c.mapping;
        const auto content = columnContent(in);
        EXPECT_EQ(content.kind, c.expected) << c.name;
        // The file travels with the content only for the prompt; a leftover file with another kind
        // would fail here.
        EXPECT_EQ(content.heldFile.has_value(), c.expected == Kind::heldPrompt) << c.name;
    }
    const auto locked = columnPanelTexts(Kind::protectedPanel);
    EXPECT_EQ(locked.title, "Locked by the system");
    EXPECT_EQ(locked.buttonTitle, "Measure…");
    EXPECT_EQ(columnPanelTexts(Kind::mappingPanel).title, "Finding folders…");
    EXPECT_EQ(columnPanelTexts(Kind::mappingPanel).detail, "They appear here as they’re measured.");
    EXPECT_EQ(columnPanelTexts(Kind::nothingInside).title, "Nothing inside");
    EXPECT_EQ(columnPanelTexts(Kind::nothingInside).detail, "This folder has no measured contents in the current map.");
}

// Writes a dash where a row has no node, which is how the divider appears, so its position can be
// compared along with the ids.
std::vector<std::string> rowIDs(const DiskMapColumnRows& rows) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < rows.size(); ++i) ids.push_back(rows.at(i) ? rows.at(i)->id : "—");
    return ids;
}

TEST(BrowserColumn, PseudoChildrenComeFirstByStableRankThenADividerThenTheRest) {
    // The children are given out of order on purpose. Trash (5) must come before the residual (9),
    // which shows that pseudo rows follow a fixed rank and not size, while the ordinary folders
    // stay in the order given.
    const DiskMapNode root = pseudo("disk://root", "Disk", 100,
                                    {folder("/Users", 40), pseudo("disk://other-used", "Other used space", 10),
                                     pseudo("trash:///", "Trash", 5), pseudo("disk://hidden/residual", "System", 9),
                                     folder("/Library", 20), pseudo("disk://hidden/held/1-1", "held", 1),
                                     pseudo("disk://available", "Available space", 15)});
    const DiskMapColumnRows rows(&root);
    EXPECT_EQ(rowIDs(rows), (std::vector<std::string>{"disk://available", "disk://other-used", "trash:///",
                                                      "disk://hidden/residual", "disk://hidden/held/1-1", "—",
                                                      "usage:///Users", "usage:///Library"}));
    EXPECT_TRUE(rows.hasDivider());
    // The divider takes up an index: five pseudo rows fill 0 to 4, the divider is 5, and the
    // folders are 6 and 7.
    EXPECT_EQ(rows.rowOf("usage:///Library"), 7u);
    EXPECT_FALSE(rows.rowOf("nothing"));

    // With only one of the two groups there is nothing to separate, so no divider is added and the
    // indexes match the children one to one.
    const DiskMapNode onlyPseudo =
        pseudo("disk://root", "Disk", 2, {pseudo("disk://available", "A", 1), pseudo("trash:///", "T", 1)});
    const DiskMapNode noPseudo = folder("/a", 2, {folder("/a/b", 1), folder("/a/c", 1)});
    EXPECT_FALSE(DiskMapColumnRows(&onlyPseudo).hasDivider());
    EXPECT_EQ(rowIDs(DiskMapColumnRows(&noPseudo)), (std::vector<std::string>{"usage:///a/b", "usage:///a/c"}));
    EXPECT_FALSE(DiskMapColumnRows(&noPseudo).hasDivider());
}

}  // namespace
}  // namespace dravik
