/*
 * Checks the texts and actions shown for a deleted file that apps still hold open, and for the
 * buttons that measure protected space. The functions under test turn a status and a few values
 * into a presentation, so no session or running app is needed. Tables pair a status with the
 * expected symbol, wording and action, and a loop compares them field by field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapFixtures.h"
#include "core/SharedFormatters.h"
#include "diskmap/DiskMapHeldFilePresentation.h"

namespace dravik {
namespace {

using Action = DiskMapHeldFilePromptPresentation::Action;

// Gives the holders rising process ids from 100, so a repeated name means two processes of one
// app: Preview, Mail, Preview become 100, 101 and 102.
HeldFile heldBy(const std::vector<std::string>& names) {
    HeldFile file;
    int pid = 100;
    for (const auto& name : names) file.holders.push_back({pid++, name});
    return file;
}

TEST(HeldFilePrompt, EachStatusNamesTheHoldersAndWhatQuittingFrees) {
    const DiskMapNode node = test::pseudo("disk://hidden/held/1-2", "movie.mov", 2'500'000'000);
    // The expected texts take the size from the shared formatter, so they do not depend on how it
    // writes 2'500'000'000 bytes.
    const std::string size = SharedFormatters::shared().bytes(node.size);
    struct Case {
        std::vector<std::string> holders;
        HeldFileStatus status;
        std::string symbol, title, detail;
        Action action;
        std::string button, help;
    };
    // Names are made unique and sorted before they are joined, so Preview, Mail, Preview reads
    // "Mail and Preview". From three different apps on, the count replaces the names, and with no
    // known holder the text says "an app". The status decides the action: quit first, force quit
    // if the app is still open, and nothing to press while quitting or when quitting is
    // impossible.
    const std::vector<Case> cases{
        {{}, HeldFileStatus::idle, "hourglass", "Still open in an app",
         "You deleted this file. Quitting an app frees " + size + ".", Action::quit, "Quit an app",
         "Asks an app to quit, as ⌘Q does, so it can save first"},
        {{"Preview", "Mail", "Preview"}, HeldFileStatus::idle, "hourglass", "Still open in Mail and Preview",
         "You deleted this file. Quitting Mail and Preview frees " + size + ".", Action::quit,
         "Quit Mail and Preview", "Asks Mail and Preview to quit, as ⌘Q does, so it can save first"},
        {{"Preview", "Mail", "Notes"}, HeldFileStatus::quitting, "hourglass", "Still open in 3 apps",
         "You deleted this file. Quitting 3 apps frees " + size + ".", Action::quitting, "", ""},
        {{"a", "b", "c", "d"}, HeldFileStatus::stillOpen, "exclamationmark.triangle", "4 apps won’t quit",
         "Force quitting it frees " + size + ".", Action::forceQuit, "Force Quit…", ""},
        {{"Preview"}, HeldFileStatus::cantQuit, "exclamationmark.triangle", "Couldn’t quit Preview",
         "Restarting your computer frees " + size + ".", Action::nothing, "", ""},
    };
    for (const Case& c : cases) {
        const auto p = presentHeldFilePrompt(heldBy(c.holders), node, c.status);
        EXPECT_EQ(p.symbol, c.symbol) << c.title;
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(p.detail, c.detail);
        EXPECT_EQ(p.action, c.action) << c.title;
        EXPECT_EQ(p.buttonTitle, c.button) << c.title;
        EXPECT_EQ(p.buttonHelp, c.help) << c.title;
        // The progress text belongs to the quitting state, where it takes the place of the button;
        // elsewhere it must be empty.
        EXPECT_EQ(p.progressText, c.action == Action::quitting ? "Quitting…" : "") << c.title;
    }
    // The alert names the holders by the same rules as the prompt, including "an app" when the
    // list is empty.
    const auto alert = forceQuitAlert(heldBy({"Mail", "Preview"}));
    EXPECT_EQ(alert.title, "Force quit Mail and Preview?");
    EXPECT_EQ(alert.message, "Unsaved changes in Mail and Preview will be lost.");
    EXPECT_EQ(alert.cancelTitle, "Cancel");
    EXPECT_EQ(alert.confirmTitle, "Force Quit");
    EXPECT_EQ(forceQuitAlert(heldBy({})).title, "Force quit an app?");
}

TEST(MeasureButton, ShowsProgressWhileMeasuringAndOffersATryAgainAfterAFailure) {
    const std::string help = "Enter your admin password to see what fills this space. Dravik only reads folder sizes.";
    // When idle, the button keeps the caller's title, and the second argument comes back as
    // isPrimary.
    auto idle = measureButton("Measure…", true, ProtectedSpaceStatus::idle);
    EXPECT_FALSE(idle.isMeasuring);
    EXPECT_EQ(idle.title, "Measure…");
    EXPECT_TRUE(idle.isPrimary);
    EXPECT_EQ(idle.help, help);
    // After a failure the caller's title is ignored in favour of a fixed one, so "Anything" must
    // not appear.
    auto failed = measureButton("Anything", false, ProtectedSpaceStatus::failed);
    EXPECT_EQ(failed.title, "Try Again…");
    EXPECT_FALSE(failed.isPrimary);
    // While measuring, the title is empty and the progress text carries the wording instead.
    auto measuring = measureButton("Measure…", true, ProtectedSpaceStatus::measuring);
    EXPECT_TRUE(measuring.isMeasuring);
    EXPECT_EQ(measuring.progressText, "Measuring…");
    EXPECT_TRUE(measuring.title.empty());

    struct Case {
        ProtectedSpaceStatus status;
        bool measuring;
        std::string symbol;
        TXColor color;
        std::string help, label;
    };
    // This smaller button has a symbol instead of a title, so its meaning lies in the help text
    // and the accessibility label. A failure changes symbol, colour and both texts. While
    // measuring, symbol and label are empty and just the help remains.
    const std::vector<Case> cases{
        {ProtectedSpaceStatus::idle, false, "arrow.clockwise", TXColor::secondary,
         "Measure again with your admin password", "Measure again"},
        {ProtectedSpaceStatus::failed, false, "exclamationmark.arrow.circlepath", TXColor::review,
         "Measuring didn’t finish. Try again.", "Try measuring again"},
        {ProtectedSpaceStatus::measuring, true, "", TXColor::secondary, "Measuring…", ""},
    };
    for (const Case& c : cases) {
        const auto p = measureAgainButton(c.status);
        EXPECT_EQ(p.isMeasuring, c.measuring) << c.help;
        EXPECT_EQ(p.symbol, c.symbol) << c.help;
        EXPECT_EQ(p.color, c.color) << c.help;
        EXPECT_EQ(p.help, c.help);
        EXPECT_EQ(p.accessibilityLabel, c.label) << c.help;
    }
}

}  // namespace
}  // namespace dravik
