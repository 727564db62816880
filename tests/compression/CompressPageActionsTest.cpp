// The Compress page's actions on the real compression model over a
// temporary home under the emulated store.
#include <gtest/gtest.h>

#include "CompressPageTesting.h"
#include "CompressionModelTesting.h"
#include "FakeWorkspace.h"
#include "compression/CompressPageAction.h"
#include "core/json/JsonCoding.h"

namespace dravik {
namespace {

using K = CompressionLocationKind;
using A = CompressPageActionKind;
using Phase = CompressionPhase;

// Fixture that drives the page through `perform()`, with the model of the bench and a host and
// workspace that record what they are asked. Each test lays down files and stored records first,
// then calls `make()`, then `act()`. An action only starts work: checks before `runUntilIdle()`
// see the phase just begun, checks after it see the outcome.
class CompressPageActions : public test::CompressionModelBench {
protected:
    // Two node versions, an editor extension and an old project's
    // dependencies, all untouched for 40 days.
    void fillHome() {
        tree.writeFile("home/.nvm/versions/node/20.11.0/lib/node.js", test::sampleText(1500000, 1));
        tree.writeFile("home/.nvm/versions/node/18.19.0/lib/node.js", test::sampleText(1500000, 2));
        tree.writeFile("home/.vscode/extensions/lint-1.0/main.js", test::sampleText(1500000, 3));
        tree.writeFile("home/code/shop/package.json", "{}");
        tree.writeFile("home/code/shop/node_modules/left-pad/index.js", test::sampleText(1500000, 4));
        // The offset is in seconds and negative for the past: 40 days are 3,456,000 seconds. The
        // page leaves out projects changed in the last month, so files as fresh as these would not
        // stand for an old project.
        test::ageTree(home, -40 * 86400.0);
    }

    // What the subject means depends on the action: a folder path, a review ID or an error text.
    // The default kind is only a filler for actions that don't choose a kind.
    void act(A kind, std::string subject = {}, K locationKind = K::applications) {
        perform({kind, locationKind, std::move(subject)}, *model, host, workspace, state);
    }

    // Needs an estimate to exist, as the optional is read unchecked. Cutting off the home prefix
    // keeps the leading slash, so a folder `home/code` comes out as "/code". The model's order is
    // kept.
    std::vector<std::string> estimatedPaths() const {
        std::vector<std::string> out;
        for (const auto& item : model->estimate().value()->items) out.push_back(item.folder.path.substr(home.size()));
        return out;
    }

    std::vector<std::string> reviewedPaths() const {
        std::vector<std::string> out;
        for (const auto& item : model->review().value()->items) out.push_back(item.folder.path.substr(home.size()));
        return out;
    }

    // Valid only while a review is open. The sheet's actions carry this text as their subject.
    std::string reviewID() const { return model->review().value()->id.string(); }

    test::RecordingCompressPort host;
    test::FakeWorkspace workspace;
    CompressPageState state;
};

TEST_F(CompressPageActions, EstimatingCollapsesTheCardsAndTakesTheExclusionsAsTheyAreThen) {
    fillHome();
    make();
    // Both kinds start expanded, so the empty set below shows that the estimate cleared them.
    state.expandedKinds = {K::toolchains, K::editorExtensions};
    act(A::estimate);
    EXPECT_TRUE(state.expandedKinds.empty());
    EXPECT_EQ(model->phase().value(), Phase::finding);
    runUntilIdle();
    // The versions come back in path order although 20.11.0 was written first. Editor extensions
    // count as one folder, not one per extension.
    EXPECT_EQ(estimatedPaths(), (std::vector<std::string>{"/.nvm/versions/node/18.19.0", "/.nvm/versions/node/20.11.0",
                                                          "/.vscode/extensions", "/code/shop/node_modules"}));

    // The person excludes a folder between two estimates.
    host.exclusions = {home + "/.nvm/versions/node/18.19.0", home + "/code"};
    // Expands a card again, so the second estimate has something to collapse.
    act(A::toggleKind, {}, K::toolchains);
    act(A::estimate);
    runUntilIdle();
    EXPECT_TRUE(state.expandedKinds.empty());
    // Excluding `/code` also drops the `node_modules` folder further down in it.
    EXPECT_EQ(estimatedPaths(), (std::vector<std::string>{"/.nvm/versions/node/20.11.0", "/.vscode/extensions"}));
    // One read for each estimate: neither `make()` nor the toggle asks for the exclusions.
    EXPECT_EQ(host.exclusionReads, 2);
}

TEST_F(CompressPageActions, StopEndsTheEstimateOnceAndALateStopChangesNothing) {
    fillHome();
    make();
    act(A::estimate);
    // Both stops arrive before any of the queued work has run; the second must be harmless.
    act(A::stop);
    act(A::stop);
    runUntilIdle();
    ASSERT_TRUE(model->estimate().value());
    EXPECT_TRUE(model->estimate().value()->stopped);
    EXPECT_FALSE(model->completedSavings().value());

    // Stop once nothing runs: the next estimate runs to its end.
    act(A::stop);
    EXPECT_EQ(model->phase().value(), Phase::idle);
    act(A::estimate);
    runUntilIdle();
    EXPECT_FALSE(model->estimate().value()->stopped);
    // All four folders of `fillHome()` are there, so the late stop did not carry over into this
    // estimate.
    EXPECT_EQ(model->compressible().size(), 4u);
}

TEST_F(CompressPageActions, ReviewsCompressAndUncompressThroughThePage) {
    fillHome();
    make();
    act(A::estimate);
    runUntilIdle();

    act(A::reviewKind, {}, K::toolchains);
    EXPECT_EQ(reviewedPaths(), (std::vector<std::string>{"/.nvm/versions/node/18.19.0", "/.nvm/versions/node/20.11.0"}));
    // Kept to play the part of an outdated sheet once another review is open.
    const std::string first = reviewID();
    act(A::closeReview, "0D15C0DE-0000-4000-8000-000000000000");  // a sheet of another review
    ASSERT_TRUE(model->review().value());
    act(A::closeReview, first);
    EXPECT_FALSE(model->review().value());

    act(A::reviewItem, home + "/.vscode/extensions");
    EXPECT_EQ(reviewedPaths(), std::vector<std::string>{"/.vscode/extensions"});
    act(A::confirmCompression, first);  // no longer shown
    EXPECT_EQ(model->phase().value(), Phase::idle);
    // The exclusion lies inside the folder under review but names nothing that exists there, so
    // the run still goes ahead and changes the folder.
    host.exclusions = {home + "/.vscode/extensions/lint-1.0/other"};
    act(A::confirmCompression, reviewID());
    EXPECT_FALSE(model->review().value());
    EXPECT_EQ(model->phase().value(), Phase::compressing);
    runUntilIdle();
    ASSERT_TRUE(model->latestResult().value());
    EXPECT_EQ(model->latestResult().value()->changedFolders(), 1);
    ASSERT_TRUE(model->compressedFolders().value().contains(home + "/.vscode/extensions"));

    // Uncompress: asked, cancelled, asked again and confirmed.
    act(A::askUncompress, home + "/.vscode/extensions");
    ASSERT_TRUE(state.uncompressTarget);
    EXPECT_EQ(state.uncompressTarget->path, home + "/.vscode/extensions");
    act(A::cancelUncompress);
    EXPECT_FALSE(state.uncompressTarget);
    // Only a folder with a compression record can become the target; any other path leaves it
    // empty.
    act(A::askUncompress, home + "/nowhere");
    EXPECT_FALSE(state.uncompressTarget);
    act(A::askUncompress, home + "/.vscode/extensions");
    act(A::confirmUncompress);
    EXPECT_FALSE(state.uncompressTarget);
    EXPECT_EQ(model->phase().value(), Phase::uncompressing);
    act(A::askUncompress, home + "/.vscode/extensions");  // refused while it runs
    EXPECT_FALSE(state.uncompressTarget);
    runUntilIdle();
    EXPECT_EQ(model->latestResult().value()->action, CompressionAction::uncompress);
    EXPECT_FALSE(model->compressedFolders().value().contains(home + "/.vscode/extensions"));

    act(A::dismissResult);
    // Dismissing twice must be harmless, as the second call finds no result.
    act(A::dismissResult);
    EXPECT_FALSE(model->latestResult().value());
}

TEST_F(CompressPageActions, AnErrorIsClearedOnlyByTheAlertThatShowsIt) {
    // A stored compressed app of a kind this version does not know, and a second one that runs.
    tree.writeFile("Applications/Maps.app/Contents/MacOS/Maps", "maps");
    tree.writeFile("Applications/Fonts.app/f.txt", "fonts");
    CompressionCompressedFolders stored;
    stored[tree.path("Applications/Maps.app")] =
        test::compressedRecord("Maps", 10, 5, "applications", tree.path("Applications/Maps.app"));
    stored[tree.path("Applications/Fonts.app")] =
        test::compressedRecord("Fonts", 10, 5, "fonts", tree.path("Applications/Fonts.app"));
    // Stored before `make()`, so the model starts with these records. The kind is kept as text,
    // which lets a record hold one that the enum lacks.
    put(CompressionDefaultsKey::compressedFolders, json::encodeStandard(stored));
    // A running executable inside the bundle is what makes the app count as open.
    running = {tree.path("Applications/Maps.app/Contents/MacOS/Maps")};
    make();

    act(A::askUncompress, tree.path("Applications/Maps.app"));
    act(A::confirmUncompress);
    EXPECT_EQ(model->error().value(), "Quit Maps first, then uncompress it.");
    act(A::dismissError, "Another failure.");
    EXPECT_TRUE(model->error().value());
    act(A::dismissError, "Quit Maps first, then uncompress it.");
    EXPECT_FALSE(model->error().value());

    // The unknown kind is taken as a toolchain: the folder runs like one, not as an app.
    act(A::askUncompress, tree.path("Applications/Fonts.app"));
    act(A::confirmUncompress);
    // Checked before the run finishes, and as an assertion because the next line reads the first
    // element.
    ASSERT_EQ(model->running().value().size(), 1u);
    EXPECT_EQ(model->running().value()[0].folder.kind, K::toolchains);
    runUntilIdle();
}

TEST_F(CompressPageActions, RevealsAndLinksGoToTheDesktop) {
    const std::string folder = tree.makeDir("home/.nvm/versions/node/20.11.0");
    make();
    act(A::reveal, folder);
    act(A::reveal, folder + "/gone/deeper");  // the nearest folder that is still there
    act(A::revealKeptCopies);                 // none kept: nothing to show
    // Each reveal is one list of paths. The missing subfolder falls back to `folder`, and the
    // third action adds no list.
    EXPECT_EQ(workspace.revealed(), (std::vector<std::vector<std::string>>{{folder}, {folder}}));

    act(A::openAppManagement);
    EXPECT_EQ(workspace.opened(), std::vector<std::string>{kAppManagementSettings});
    act(A::openFullDiskAccess);
    EXPECT_EQ(host.fullDiskAccessOpened, 1);
    host.startup = false;
    act(A::useStartupDisk);
    EXPECT_EQ(host.startupSelections, 1);
}

}  // namespace
}  // namespace dravik
