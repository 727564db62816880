// The Scanning and Local data panes and the exclusions sheet, without widgets.
#include <gtest/gtest.h>

#include "RecordingSettingsPort.h"
#include "screens/settings/ExclusionsPresentation.h"
#include "screens/settings/LocalDataClearing.h"
#include "screens/settings/LocalDataPanePresentation.h"
#include "screens/settings/ScanningPanePresentation.h"

namespace dravik {
namespace {

// The name and ID follow from `startup`, and the expected texts below depend on them: "Computer"
// with "startup-id", "Backup" with "data-id". The disk is writable in either case, so only a lost
// connection can make it unusable here.
StorageVolume disk(bool startup, bool connected = true) {
    StorageVolume v;
    v.id = startup ? "startup-id" : "data-id";
    v.name = startup ? "Computer" : "Backup";
    v.isStartup = startup;
    v.isConnected = connected;
    v.isWritable = true;
    return v;
}

ScanIssue issueOfKind(ScanIssue::Kind kind) {
    ScanIssue issue;
    issue.kind = kind;
    return issue;
}

// The defaults describe the plain case: a connected startup disk, no scan running, changes
// allowed, no earlier scan and a desktop with both access pages. A test names only what differs.
// Preferences and snapshot are passed on as pointers, so both must outlive the call.
ScanningPanePresentation scanning(const AppPreferences& p, const StorageVolume& v = disk(true), bool isScanning = false,
                                  bool canChange = true, const ScanSnapshot* snapshot = nullptr,
                                  bool desktopSettings = true) {
    // Inputs are filled by position. The last two are the files-and-folders page and the
    // folder-access page; this helper sets them alike, and the test that needs them to differ
    // calls present() itself.
    return ScanningPanePresentation::present({v, isScanning, canChange, snapshot, &p, desktopSettings, desktopSettings});
}

TEST(ScanningSettingsPresentation, ReviewDetailsFollowTheDiskAndTheExcludedCategories) {
    struct Case {
        bool startup;
        bool personalOn;
        std::set<ScanCategory> excluded;
        const char* personal;
        const char* trash;
    };
    using C = ScanCategory;
    // The "nothing shows" text needs three things at once: the startup disk, the switch on, and
    // both installers and large files excluded. Row two leaves large files in, and row three has
    // the switch off, so both list the folders. In the last row the disk outranks every exclusion,
    // even that of the Trash.
    const Case cases[] = {
        {true, true, {C::installers, C::largeFiles}, "Installers and large files are excluded, so nothing shows",
         "Shows its size. Never empties it."},
        {true, true, {C::installers}, "Downloads, Desktop and Documents", "Shows its size. Never empties it."},
        {true, false, {C::installers, C::largeFiles}, "Downloads, Desktop and Documents",
         "Shows its size. Never empties it."},
        {true, false, {C::trash}, "Downloads, Desktop and Documents", "Excluded in Exclusions"},
        {false, true, {C::installers, C::largeFiles, C::trash}, "Startup disk only", "Startup disk only"},
    };
    for (const Case& c : cases) {
        AppPreferences p;
        p.personalFolderReviewEnabled = c.personalOn;
        // On in every case, so that the Trash text varies only with the disk and the excluded
        // categories.
        p.trashReviewEnabled = true;
        p.excludedCategories = c.excluded;
        const ScanningPanePresentation s = scanning(p, disk(c.startup));
        EXPECT_EQ(s.personalFolders.detail, c.personal);
        EXPECT_EQ(s.trashReview.detail, c.trash);
        // Another disk greys both switches out and keeps what they say.
        EXPECT_EQ(s.personalFolders.enabled, c.startup);
        EXPECT_EQ(s.trashReview.enabled, c.startup);
        EXPECT_EQ(s.personalFolders.on, c.personalOn);
        EXPECT_TRUE(s.trashReview.on);
        // Keep choices are not tied to the startup disk, so this switch stays usable on the other
        // one too.
        EXPECT_TRUE(s.rememberKeepChoices.enabled);
    }
}

TEST(ScanningSettingsPresentation, CountsRulesChoicesAndBlockedFolders) {
    AppPreferences p;
    EXPECT_EQ(scanning(p).exclusionSummary, "None");
    EXPECT_EQ(scanning(p).rememberKeepChoices.detail, "0 choices saved");
    // One rule alone, to catch the singular.
    p.excludedPaths = {"/a"};
    EXPECT_EQ(scanning(p).exclusionSummary, "1 rule");
    // One category, one extension and one application join the one path, which makes 4 rules. The
    // kept path isn't a rule; it is counted separately as "1 choice saved".
    p.excludedCategories = {ScanCategory::logs};
    p.excludedFileExtensions = {"dmg"};
    p.excludedApplicationIDs = {"com.example"};
    p.keptCandidatePaths = {"/k"};
    p.rememberKeepChoices = false;
    EXPECT_EQ(scanning(p).exclusionSummary, "4 rules");
    EXPECT_EQ(scanning(p).rememberKeepChoices.detail, "1 choice saved") << "counted while remembering is off";

    // With a snapshot that has no result yet, the text explains in general what happens to
    // unreadable folders and doesn't claim that none were blocked.
    ScanSnapshot scan = ScanSnapshot::empty();
    EXPECT_EQ(scanning(p, disk(true), false, true, &scan).permissionStatus,
              "Folders your account can’t read are skipped as they are scanned.");
    scan.status = ScanStatus::partial;
    // Neither of these kinds counts as a blocked folder. Only permissionDenied does, so the two
    // issues here still give "No folders were blocked", and the next two additions give 1 and then
    // 2.
    scan.issues = {issueOfKind(ScanIssue::Kind::unreadable), issueOfKind(ScanIssue::Kind::cancelled)};
    EXPECT_EQ(scanning(p, disk(true), false, true, &scan).permissionStatus, "No folders were blocked in the last scan.");
    scan.issues.push_back(issueOfKind(ScanIssue::Kind::permissionDenied));
    EXPECT_EQ(scanning(p, disk(true), false, true, &scan).permissionStatus,
              "1 folder was blocked in the last scan. Allow access, then scan again.");
    scan.issues.push_back(issueOfKind(ScanIssue::Kind::permissionDenied));
    EXPECT_EQ(scanning(p, disk(true), false, true, &scan).permissionStatus,
              "2 folders were blocked in the last scan. Allow access, then scan again.");
}

// A desktop without a page that grants folder access gets no button that
// would do nothing, and advice that it can follow.
TEST(ScanningSettingsPresentation, AccessButtonsOnlyForTheSettingsPagesTheDesktopHas) {
    AppPreferences p;
    ScanSnapshot scan = ScanSnapshot::empty();
    scan.status = ScanStatus::partial;
    // A blocked folder is needed here, because only then does the status line carry advice that
    // depends on the desktop's pages.
    scan.issues = {issueOfKind(ScanIssue::Kind::permissionDenied)};

    const ScanningPanePresentation withPages = scanning(p, disk(true), false, true, &scan, true);
    EXPECT_EQ(withPages.filesAndFoldersTitle, "Files & Folders…");
    EXPECT_EQ(withPages.fullDiskAccessTitle, "Folder Access…");

    // The titles are optional, and an empty one means no button. The advice changes with them,
    // since "Allow access" would point to a page that isn't there.
    const ScanningPanePresentation without = scanning(p, disk(true), false, true, &scan, false);
    EXPECT_FALSE(without.filesAndFoldersTitle);
    EXPECT_FALSE(without.fullDiskAccessTitle);
    EXPECT_EQ(without.permissionStatus, "1 folder was blocked in the last scan. Make it readable to your account, then "
                                      "scan again.");
    // The second folder changes the pronoun as well as the count: "Make it readable" becomes "Make
    // them readable".
    scan.issues.push_back(issueOfKind(ScanIssue::Kind::permissionDenied));
    EXPECT_EQ(scanning(p, disk(true), false, true, &scan, false).permissionStatus,
              "2 folders were blocked in the last scan. Make them readable to your account, then scan again.");

    // Only the folder-access page exists. The two titles are decided separately, and one page is
    // enough for the advice to say "Allow access".
    const ScanningPanePresentation one =
        ScanningPanePresentation::present({disk(true), false, true, &scan, &p, false, true});
    EXPECT_FALSE(one.filesAndFoldersTitle);
    EXPECT_EQ(one.fullDiskAccessTitle, "Folder Access…");
    EXPECT_NE(one.permissionStatus.find("Allow access"), std::string::npos);
}

TEST(ScanningSettingsPresentation, TheScanButtonWaitsForTheScanTheVolumeAndOtherWork) {
    AppPreferences p;
    EXPECT_EQ(scanning(p).scanTitle, "Scan now");
    EXPECT_TRUE(scanning(p).scanEnabled);
    // A running scan changes the title as well as the state. The other reasons below only disable
    // the button and leave "Scan now" in place.
    EXPECT_EQ(scanning(p, disk(true), true).scanTitle, "Scanning…");
    EXPECT_FALSE(scanning(p, disk(true), true).scanEnabled);
    EXPECT_EQ(scanning(p, disk(true), false, false).scanTitle, "Scan now");
    EXPECT_FALSE(scanning(p, disk(true), false, false).scanEnabled);
    // Here the disk alone is the reason: it is disconnected, while no scan runs and changes are
    // allowed.
    EXPECT_FALSE(scanning(p, disk(false, false)).scanEnabled);
}

// Gives all four counts the same value, so one loop can test every row. The remaining inputs keep
// their defaults: no load error, no fresh start of the readings and no cleanup running.
LocalDataPanePresentation::Inputs localInputs(std::size_t n) {
    LocalDataPanePresentation::Inputs in;
    in.volume = disk(true);
    in.storyCheckpoints = in.dailyReadings = in.receipts = in.keptChoices = n;
    return in;
}

TEST(LocalDataSettingsPresentation, CountsAndWhatEachButtonMayDo) {
    // Each array is indexed by the count itself, so the entries cover zero, the singular and the
    // plural.
    const char* story[] = {"0 checkpoints", "1 checkpoint", "2 checkpoints"};
    const char* runway[] = {"0 daily readings · totals only, no file names", "1 daily reading · totals only, no file names",
                            "2 daily readings · totals only, no file names"};
    const char* receipts[] = {"0 receipts", "1 receipt", "2 receipts"};
    const char* kept[] = {"0 choices", "1 choice", "2 choices"};
    for (std::size_t n = 0; n < 3; ++n) {
        const LocalDataPanePresentation p = LocalDataPanePresentation::present(localInputs(n));
        EXPECT_EQ(p.recordsTitle, "Records for Computer");
        EXPECT_EQ(p.storyDetail, story[n]);
        EXPECT_EQ(p.runwayDetail, runway[n]);
        EXPECT_EQ(p.receiptsDetail, receipts[n]);
        EXPECT_EQ(p.keepDetail, kept[n]);
        // A clear button needs something to clear, while the open buttons work even with a count
        // of 0.
        EXPECT_EQ(p.storyClear.enabled, n > 0);
        EXPECT_EQ(p.runwayClear.enabled, n > 0);
        EXPECT_EQ(p.receiptsClear.enabled, n > 0);
        EXPECT_EQ(p.keepClear.enabled, n > 0);
        EXPECT_TRUE(p.openStory.enabled);
        EXPECT_TRUE(p.openReceipts.enabled);
    }
    // The day's reading follows a clear at once; the row says the count began again.
    LocalDataPanePresentation::Inputs cleared = localInputs(1);
    // The note about the fresh start is put before the usual text and doesn't replace it, so the
    // count stays readable.
    cleared.readingsStartedOver = true;
    EXPECT_EQ(LocalDataPanePresentation::present(cleared).runwayDetail,
              "Started over after clearing · 1 daily reading · totals only, no file names");
    LocalDataPanePresentation::Inputs running = localInputs(2);
    // There are 2 receipts, so the count would allow clearing; the running cleanup is what forbids
    // it. Looking at the receipts remains possible.
    running.cleanupActivity = CleanupActivity::executing;
    EXPECT_FALSE(LocalDataPanePresentation::present(running).receiptsClear.enabled);
    EXPECT_TRUE(LocalDataPanePresentation::present(running).openReceipts.enabled);

    // The count of 0 would normally disable the button. A load error overrides that, because a
    // story that can't be read must still be replaceable, and the button turns from clearing into
    // "Reset…".
    LocalDataPanePresentation::Inputs unreadable = localInputs(0);
    unreadable.storyLoadError = "damaged";
    const LocalDataPanePresentation u = LocalDataPanePresentation::present(unreadable);
    EXPECT_EQ(u.storyDetail, "Couldn’t be read. Reset to start a new baseline.");
    EXPECT_EQ(u.storyClear.title, "Reset…");
    EXPECT_TRUE(u.storyClear.enabled);
    EXPECT_EQ(u.storyClear.tooltip, "Reset the unreadable Story");
    EXPECT_EQ(LocalDataPanePresentation::present(localInputs(1)).storyClear.tooltip, "Clear past checkpoints");
}

TEST(LocalDataSettingsPresentation, EachDialogNamesItsDiskAndClearsOnlyThatDisk) {
    LocalDataPanePresentation::Inputs in = localInputs(1);
    const LocalDataConfirmation story = LocalDataPanePresentation::confirmation(LocalDataClear::storageStory, in);
    EXPECT_EQ(story.message, "This removes older storage checkpoints for Computer. The current cleanup scan is kept as a "
                             "new baseline when available. Cleanup receipts and files are unchanged.");
    // The same action gets another message when the file can't be read: it replaces the file and
    // no longer speaks of older checkpoints. The error stays set for the rest of this test and
    // doesn't affect which call a confirmation leads to.
    in.storyLoadError = "damaged";
    EXPECT_EQ(LocalDataPanePresentation::confirmation(LocalDataClear::storageStory, in).message,
              "This replaces the unreadable local Story file with a new baseline when a current scan is available. "
              "Cleanup receipts and files are unchanged.");
    const LocalDataConfirmation receipts = LocalDataPanePresentation::confirmation(LocalDataClear::receipts, in);
    EXPECT_EQ(receipts.title, "Clear cleanup receipts?");
    EXPECT_EQ(receipts.destructiveTitle, "Clear receipts");
    // The confirmation carries the ID of the disk it was made for. That lets a later confirm tell
    // whether the selection has changed since the dialog opened.
    EXPECT_EQ(receipts.volumeID, "startup-id");

    // Stands in for the model and writes down each call by name, so the test can show that a
    // confirmation leads to exactly one call and to the right one.
    test::RecordingSettingsPort model;
    model.volume = disk(true);
    const std::pair<LocalDataClear, const char*> clears[] = {{LocalDataClear::storageStory, "clearStorageStory"},
                                                             {LocalDataClear::runway, "clearCapacityHistory"},
                                                             {LocalDataClear::receipts, "clearCleanupHistory"},
                                                             {LocalDataClear::keepChoices, "clearKeepChoices"}};
    for (const auto& [clear, call] : clears) {
        // Emptied for each action, so that the comparison sees the calls of this round alone.
        model.calls.clear();
        confirmLocalDataClear(LocalDataPanePresentation::confirmation(clear, in), model);
        EXPECT_EQ(model.calls, std::vector<std::string>{call});
    }
    // Another disk chosen while the dialog showed: nothing of the new disk goes.
    model.volume = disk(false);
    for (const auto& [clear, call] : clears) {
        model.calls.clear();
        confirmLocalDataClear(LocalDataPanePresentation::confirmation(clear, in), model);
        if (clear == LocalDataClear::keepChoices)
            EXPECT_EQ(model.calls, std::vector<std::string>{"clearKeepChoices"}) << "they belong to every disk";
        else
            EXPECT_EQ(model.calls,
                      std::vector<std::string>{"setNotice Computer is no longer the selected disk, so nothing was cleared."});
    }
}

TEST(ExclusionsPresentation, EmptyListsShowBoxesEveryCategoryOnAndNothingToClear) {
    AppPreferences p;
    ExclusionsState state;
    // The categories pane is left out because it has no empty state: it lists its categories even
    // when nothing is excluded.
    for (ExclusionPane pane : {ExclusionPane::folders, ExclusionPane::fileTypes, ExclusionPane::applications}) {
        state.pane = pane;
        const ExclusionsPresentation e = ExclusionsPresentation::present(p, true, "/home/a", state);
        EXPECT_TRUE(e.emptyBox.has_value()) << static_cast<int>(pane);
        // Folders and applications are shown as rows and file types as chips, so both lists are
        // checked for each pane.
        EXPECT_TRUE(e.rows.empty() && e.chips.empty());
        EXPECT_FALSE(e.clearAllEnabled);
    }
    state.pane = ExclusionPane::categories;
    ExclusionsPresentation c = ExclusionsPresentation::present(p, true, "/home/a", state);
    ASSERT_EQ(c.categories.size(), 7u);
    // A category that is on is one that is not in the excluded set, so empty preferences switch on
    // all of them.
    for (const auto& category : c.categories) EXPECT_TRUE(category.on) << category.label;
    EXPECT_EQ(c.categories[3].label, "Trash review");
    EXPECT_EQ(c.categoryNote, "Personal-folder and Trash review also need their switches enabled in Scanning.");
    // The second argument says whether the startup disk is selected. Only the note changes with
    // it.
    EXPECT_EQ(ExclusionsPresentation::present(p, false, "/home/a", state).categoryNote,
              "External-disk scans use Large personal files only. These category choices also apply when you switch "
              "back to the startup disk.");

    // Excluding one category switches off entry 3 and counts as 1 custom exclusion, which is what
    // enables the clear button.
    p.excludedCategories = {ScanCategory::trash};
    c = ExclusionsPresentation::present(p, true, "/home/a", state);
    EXPECT_FALSE(c.categories[3].on);
    EXPECT_TRUE(c.clearAllEnabled);
    EXPECT_EQ(c.customExclusionCount, 1u);
    EXPECT_FALSE(c.confirmation);
    // The dialog depends on this flag in the state. Having something to clear doesn't open it, as
    // the line before shows.
    state.confirming = true;
    EXPECT_EQ(ExclusionsPresentation::present(p, true, "/home/a", state).confirmation->destructiveTitle,
              "Clear exclusions");
}

TEST(ExclusionsPresentation, RowsShowWhatIsStoredAsOneLineAndRemoveByTheStoredValue) {
    AppPreferences p;
    // The lone byte E9 isn't valid UTF-8, so the label shows the replacement character U+FFFD for
    // it, and a space for the line break.
    const std::string odd = "/home/a/Caf\xE9\nnotes";  // Latin-1 bytes and a line break
    // The home folder itself becomes "~", and a path inside it starts with "~/". "/home/a2" begins
    // with the same letters but is a different folder, so it has to stay in full.
    p.excludedPaths = {"/home/a", "/home/a/Movies", "/home/a2", odd};
    p.excludedFileExtensions = {"dmg"};
    p.excludedApplicationIDs = {"com.example.editor"};
    ExclusionsState state;
    const ExclusionsPresentation folders = ExclusionsPresentation::present(p, true, "/home/a", state);
    ASSERT_EQ(folders.rows.size(), 4u);
    EXPECT_EQ(folders.rows[0].label, "~");
    EXPECT_EQ(folders.rows[1].label, "~/Movies");
    EXPECT_EQ(folders.rows[2].label, "/home/a2");
    EXPECT_EQ(folders.rows[3].label, "~/Caf\xEF\xBF\xBD notes");
    // The key keeps the stored bytes unchanged. The label can't be turned back into them, so
    // removing by label would miss the entry.
    EXPECT_EQ(folders.rows[3].key, odd);
    EXPECT_EQ(folders.rows[1].removeLabel, "Remove ~/Movies");
    EXPECT_EQ(folders.addTitle, "Add folder…");

    state.pane = ExclusionPane::fileTypes;
    const ExclusionsPresentation types = ExclusionsPresentation::present(p, true, "/home/a", state);
    ASSERT_EQ(types.chips.size(), 1u);
    // The dot is added for display only; the preferences hold "dmg" without it.
    EXPECT_EQ(types.chips[0].label, ".dmg");
    EXPECT_EQ(types.chips[0].removeLabel, "Remove .dmg exclusion");
    state.pane = ExclusionPane::applications;
    EXPECT_EQ(ExclusionsPresentation::present(p, true, "/home/a", state).rows[0].removeLabel,
              "Remove com.example.editor");
}

TEST(ExclusionsPresentation, TheTypedFileTypeIsRefusedOrAddedWithItsFeedback) {
    struct Case {
        const char* typed;
        const char* feedback;
        const char* added;  // none: the model is not asked
    };
    // Spaces and dots at the ends are removed and letters are lowered before anything is compared,
    // so "..zip.." and ".ZIP" both meet the stored "zip". A dot in the middle is refused. The 17
    // letters are refused for their length, though the message is the same. Letters outside ASCII
    // are accepted, as the last row shows.
    const Case cases[] = {
        {"  .DMG ", ".dmg will be excluded from the next cleanup scan.", "dmg"},
        {"..zip..", ".zip is already excluded.", nullptr},
        {".ZIP", ".zip is already excluded.", nullptr},
        {"tar.gz", "Enter an extension such as dmg or zip, using letters and numbers only.", nullptr},
        {"abcdefghijklmnopq", "Enter an extension such as dmg or zip, using letters and numbers only.", nullptr},
        {"\xF0\x9F\x93\xA6", "Enter an extension such as dmg or zip, using letters and numbers only.", nullptr},
        {"   ", "Enter an extension such as dmg or zip, using letters and numbers only.", nullptr},
        {"", "Enter an extension such as dmg or zip, using letters and numbers only.", nullptr},
        {"ßé", ".ßé will be excluded from the next cleanup scan.", "ßé"},
    };
    for (const Case& c : cases) {
        // A new list for each case, so that an extension added by one row can't be a duplicate in
        // the next.
        std::vector<std::string> stored{"zip"};
        std::vector<std::string> asked;
        ExclusionsState state;
        state.draft = c.typed;
        // The first callback returns the current list and the second asks the model to add. The
        // explicit return type keeps the list a reference; without it the lambda would return a
        // copy.
        addTypedExtension(
            state, [&]() -> const std::vector<std::string>& { return stored; },
            [&](const std::string& e) {
                asked.push_back(e);
                // Stored as well as noted, because success is reported only when the list really
                // contains the extension after the request.
                stored.push_back(e);
            });
        EXPECT_EQ(state.feedback, c.feedback) << c.typed;
        if (c.added) {
            EXPECT_EQ(asked, std::vector<std::string>{c.added}) << c.typed;
            // The field is cleared only on success, so a refused entry can be corrected and not
            // typed again.
            EXPECT_TRUE(state.draft.empty()) << c.typed;
        } else {
            EXPECT_TRUE(asked.empty()) << c.typed;
            EXPECT_EQ(state.draft, c.typed) << "the field keeps its text";
        }
    }
    // The model kept it out: no success, the text stays.
    ExclusionsState state;
    state.draft = "iso";
    const std::vector<std::string> none;
    // The add callback does nothing, so "iso" is still absent afterwards. The function must not
    // claim success here.
    addTypedExtension(state, [&]() -> const std::vector<std::string>& { return none; }, [](const std::string&) {});
    EXPECT_FALSE(state.feedback);
    EXPECT_EQ(state.draft, "iso");
    state.pane = ExclusionPane::fileTypes;
    EXPECT_TRUE(ExclusionsPresentation::present({}, true, "/h", state).fieldAddEnabled);
    // A draft of nothing but white space disables the Add button, just as an empty one has nothing
    // to add.
    state.draft = " \n";
    EXPECT_FALSE(ExclusionsPresentation::present({}, true, "/h", state).fieldAddEnabled);
}

}  // namespace
}  // namespace dravik
