// The workspace actions built alone, on the receipts, the scan lifecycle and
// Maintain Mode's access: showing items and the Trash in the file manager,
// the settings addresses, finishing the welcome and the receipt views, over
// a fake workspace.
#include <gtest/gtest.h>

#include "FixtureParts.h"
#include "platform/TrashLocations.h"

namespace dravik::test {
namespace {

// Volume name, root path and recovery items stay at their defaults; a test that depends on them
// fills them in itself.
CleanupRecord receipt(std::optional<std::string> volumeID, RecoveryState state = RecoveryState::available) {
    CleanupRecord r;
    r.id = Uuid::random();
    r.volumeID = std::move(volumeID);
    r.recoveryState = state;
    return r;
}

RecoveryItem itemIn(const std::string& recoveryPath) {
    RecoveryItem item;
    item.id = Uuid::random();
    item.recoveryPath = recoveryPath;
    return item;
}

// Publishes a ready scan of the startup volume holding one candidate at `path`.
ScanCandidate publishOneCandidate(FixtureParts& f, const std::string& path) {
    // The candidate returned has the id and path of the one in the snapshot, so a test can pass it
    // on as it is or change one field to make it stale.
    ScanSnapshot s = VolumeSession::emptyScan(FixtureParts::startupVolume());
    s.status = ScanStatus::ready;
    ScanCandidate c;
    c.id = Uuid::random();
    c.path = path;
    s.candidates.push_back(c);
    f.scan().publishResults(s);
    return c;
}

TEST(WorkspaceActions, RevealShowsOnlyACandidateOfTheLatestScan) {
    FixtureParts f;
    FixtureParts& m = f;
    m.workspaceActions();
    const ScanCandidate c = publishOneCandidate(m, "/h/Library/Caches/a");

    m.workspaceActions().reveal(c);
    EXPECT_EQ(f.workspace->revealed(), (std::vector<std::vector<std::string>>{{"/h/Library/Caches/a"}}));

    // The id still matches the scan and only the path differs. An id alone isn't enough, or a path
    // the scan never found could be shown.
    ScanCandidate moved = c;
    moved.path = "/h/Library/Caches/b";
    m.workspaceActions().reveal(moved);
    EXPECT_EQ(m.navigation().errorMessage().value(), "That item isn’t in the latest scan of Computer. Scan it again.");

    // The candidate is valid again, but the selected volume's mount path is now missing, so the
    // message asks for the disk instead of a new scan.
    f.missingPaths.insert("/");
    m.workspaceActions().reveal(c);
    EXPECT_EQ(m.navigation().errorMessage().value(), "Reconnect Computer before revealing this item.");
    // Neither refusal reached the file manager; the one entry is from the first call.
    EXPECT_EQ(f.workspace->revealed().size(), 1u);
}

TEST(WorkspaceActions, OpeningTheTrashPrefersTheNewestReceiptsItems) {
    FixtureParts f;
    FixtureParts& m = f;
    m.workspaceActions();
    const std::string homeTrash = TrashLocations::home().files();

    m.workspaceActions().openTrash();
    EXPECT_EQ(f.workspace->opened(), std::vector<std::string>{Workspace::fileURL(homeTrash)});

    // The home Trash stays missing for the rest of this test, which the later steps rely on.
    f.missingPaths.insert(homeTrash);
    m.workspaceActions().openTrash();
    EXPECT_EQ(m.navigation().errorMessage().value(), "No accessible Trash folder was found on Computer.");

    // A receipt without a volume id belongs to the startup volume; its first
    // item is shown, whatever its root said.
    CleanupRecord withItems = receipt(std::nullopt);
    withItems.volumeRootPath = "/elsewhere";
    withItems.recoveryItems = {itemIn(homeTrash + "/a"), itemIn(homeTrash + "/b")};
    // The receipt in front has no items and is passed over for the next one. The home Trash is
    // still marked missing, so it is the item's own path that lets this succeed.
    m.receipts().setHistory({receipt(FixtureParts::kStartupID), withItems});
    m.workspaceActions().openTrash();
    EXPECT_EQ(f.workspace->revealed(), (std::vector<std::vector<std::string>>{{homeTrash + "/a"}}));

    // Gone from the Trash: the home Trash opens without a test.
    f.missingPaths.insert(homeTrash + "/a");
    m.workspaceActions().openTrash(withItems);
    // The folder is still marked missing, which shows that it isn't tested. Item "b" isn't marked
    // missing either, yet it isn't shown: only the first item is tried before the folder.
    EXPECT_EQ(f.workspace->opened().back(), Workspace::fileURL(homeTrash));
}

// Where no file manager or opener answers, the person is told so instead of
// a button that silently does nothing.
TEST(WorkspaceActions, WithoutAFileManagerShowingAndOpeningTheTrashSaySo) {
    FixtureParts f;
    FixtureParts& m = f;
    m.workspaceActions();
    // From here on the fake workspace refuses to show or open things, while the volume and the
    // paths stay in order, so the errors below come from the refusal.
    f.workspace->opens = false;
    const ScanCandidate c = publishOneCandidate(m, "/h/Downloads/a.iso");

    const std::string show = "No file manager was found to show this item.";
    const std::string trash = "No file manager was found to open the Trash.";
    const std::string homeTrash = TrashLocations::home().files();
    // Passed straight to openTrash and never put in the history, so the row without a receipt has
    // no items to show and takes the folder path instead.
    CleanupRecord withItems = receipt(std::nullopt);
    withItems.recoveryItems = {itemIn(homeTrash + "/a")};
    // The last row tries to show an item, not a folder, but still gets the wording about the
    // Trash: the message follows what the person asked for.
    const std::vector<std::pair<std::function<void()>, std::string>> rows{
        {[&] { m.workspaceActions().reveal(c); }, show},
        {[&] { m.workspaceActions().openTrash(); }, trash},
        {[&] { m.workspaceActions().showTrashInFileManager(); }, trash},
        {[&] { m.workspaceActions().openTrash(withItems); }, trash},
    };
    for (const auto& [act, expected] : rows) {
        // Three rows expect the same text, so without clearing it an action that sets no message
        // would pass on the one left by the row before.
        m.navigation().setErrorMessage(std::nullopt);
        act();
        EXPECT_EQ(m.navigation().errorMessage().value(), expected);
    }
    // The attempt is counted although it failed, and there is just one over all four rows.
    EXPECT_EQ(f.workspace->trashShown(), 1);
}

TEST(WorkspaceActions, AReceiptsTrashOnAnotherVolumeFollowsItsMountPath) {
    FixtureParts f;
    FixtureParts& m = f;
    m.workspaceActions();
    // A volume's Trash depends on its mount path and the user's id, so the expected paths are
    // worked out with the id of whoever runs the test.
    const std::uint32_t uid = TrashLocations::currentUserID();
    CleanupRecord r = receipt(FixtureParts::kDataID);
    r.volumeName = "Data";
    r.volumeRootPath = "/media/data";
    r.recoveryItems = {itemIn(TrashLocations::forVolume("/media/data", uid).files() + "/report.pdf")};

    // Same volume id, new mount path. The item recorded in the Trash of "/media/data" has to be
    // looked for in the Trash of "/media/data2", with "/report.pdf" kept as the rest.
    StorageVolume remounted = FixtureParts::dataVolume();
    remounted.mountPath = "/media/data2";
    f.volumes = {FixtureParts::startupVolume(), remounted};
    m.workspaceActions().openTrash(r);
    const std::string newTrash = TrashLocations::forVolume("/media/data2", uid).files();
    ASSERT_EQ(f.workspace->revealed().size(), 1u);
    EXPECT_EQ(f.workspace->revealed().back(), std::vector<std::string>{newTrash + "/report.pdf"});

    // With the item gone, the Trash folder at the new mount path opens, not the one recorded in
    // the receipt.
    f.missingPaths.insert(newTrash + "/report.pdf");
    m.workspaceActions().openTrash(r);
    EXPECT_EQ(f.workspace->opened().back(), Workspace::fileURL(newTrash));

    // Unlike the home Trash, this folder is tested before it is opened, and the message separates
    // a connected disk with no usable Trash from a missing disk.
    f.missingPaths.insert(newTrash);
    m.workspaceActions().openTrash(r);
    EXPECT_EQ(m.navigation().errorMessage().value(), "The disk is connected, but its Trash can’t be opened right now.");

    // Nothing listed has the receipt's volume id now. The message takes the disk's name from the
    // receipt, and falls back to "the original disk" when none was recorded.
    f.volumes = {FixtureParts::startupVolume()};
    m.workspaceActions().openTrash(r);
    EXPECT_EQ(m.navigation().errorMessage().value(), "Reconnect Data before opening its Trash.");
    r.volumeName.reset();
    m.workspaceActions().openTrash(r);
    EXPECT_EQ(m.navigation().errorMessage().value(), "Reconnect the original disk before opening its Trash.");
}

TEST(WorkspaceActions, ThePrivacyNoticeAndTheSettingsAddresses) {
    FixtureParts f;
    std::optional<std::string> notice = "/opt/dravik/share/dravik/Privacy.md";
    // Captures by reference, so each call returns what "notice" holds at that moment and the test
    // can change or clear it later.
    f.privacyNotice = [&] { return notice; };
    FixtureParts& m = f;
    m.workspaceActions();

    m.workspaceActions().openPrivacyNotice();
    m.workspaceActions().openFullDiskAccessSettings();
    m.workspaceActions().openFilesAndFoldersSettings();
    m.workspaceActions().openNotificationSettings();
    // Comparing the whole list checks the order of the four calls and that none of them opened
    // anything else. The notice is a plain path turned into a file address.
    EXPECT_EQ(f.workspace->opened(),
              (std::vector<std::string>{"file:///opt/dravik/share/dravik/Privacy.md",
                                        "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles",
                                        "x-apple.systempreferences:com.apple.preference.security?Privacy_FilesAndFolders",
                                        "x-apple.systempreferences:com.apple.Notifications-Settings.extension"}));
    notice.reset();
    m.workspaceActions().openPrivacyNotice();
    EXPECT_EQ(m.navigation().errorMessage().value(), "The bundled privacy notice could not be opened.");
    // A panel that can't be started says so rather than do nothing.
    f.workspace->opens = false;
    m.workspaceActions().openNotificationSettings();
    EXPECT_EQ(m.navigation().errorMessage().value(), "The desktop’s notification settings couldn’t be opened.");
    // So does a notice that is there but that nothing could show.
    notice = "/usr/share/dravik/Privacy.md";
    m.navigation().clearErrorMessage();
    m.workspaceActions().openPrivacyNotice();
    // The fake records an address even when it refuses to open it, so the last entry is the
    // attempt that failed.
    EXPECT_EQ(f.workspace->opened().back(), "file:///usr/share/dravik/Privacy.md");
    EXPECT_EQ(m.navigation().errorMessage().value(), "The bundled privacy notice could not be opened.");
}

TEST(WorkspaceActions, FinishingTheWelcome) {
    {
        FixtureParts f;
        FixtureParts& m = f;
        m.workspaceActions();
        m.workspaceActions().completeOnboardingWithoutScan();
        // Loaded again from the store, so this proves that the flag was saved and not only changed
        // in memory.
        EXPECT_TRUE(f.preferencesStore->load().completedOnboarding);
        EXPECT_FALSE(m.navigation().showOnboarding().value());
        EXPECT_EQ(m.navigation().section().value(), AppSection::overview);
        EXPECT_EQ(m.navigation().notice().value(), "Nothing was scanned. Start whenever you are ready.");
    }
    {
        // The Overview behind the welcome maps the disk; "Not now" says so.
        FixtureParts f;
        FixtureParts& m = f;
        m.workspaceActions();
        const StorageVolume volume = FixtureParts::startupVolume();
        // Starts the storage map by hand. It must still be running when the welcome is finished,
        // or the plain notice of the first block would be due; the assertion below guards that.
        f.session().startIfNeeded(volume, {}, StorageSnapshot{volume.total, volume.available},
                                  DiskScanPace::foreground(), nullptr);
        ASSERT_TRUE(f.session().isScanning().value());
        m.workspaceActions().completeOnboardingWithoutScan();
        EXPECT_EQ(m.navigation().notice().value(), "Mapping your storage. Nothing is scanned for cleanup until you start.");
        // The map's session and the cleanup scan have separate scanning states: the first is
        // running here, and the second must not have been started.
        EXPECT_FALSE(m.activity().isScanning().value());
        f.settle();
    }
    {
        FixtureParts f;
        FixtureParts& m = f;
        m.workspaceActions();
        // Replaced after the model has chosen the startup volume, which is now selected but no
        // longer listed. The scan can't start, yet the welcome still counts as finished.
        f.volumes = {FixtureParts::dataVolume()};
        m.workspaceActions().completeOnboardingAndScan();
        EXPECT_TRUE(m.settings().preferences().completedOnboarding);
        EXPECT_FALSE(m.navigation().showOnboarding().value());
        EXPECT_FALSE(m.activity().isScanning().value());
        EXPECT_EQ(m.navigation().errorMessage().value(), "Reconnect Computer before scanning or reviewing its files.");
    }
    {
        FixtureParts f;
        FixtureParts& m = f;
        m.workspaceActions();
        m.workspaceActions().completeOnboardingAndScan();
        // True before anything has settled: the scan is already marked as running when the call
        // returns. Its label can only be checked after settle().
        EXPECT_TRUE(m.activity().isScanning().value());
        EXPECT_EQ(m.navigation().section().value(), AppSection::clean);
        f.settle();
        EXPECT_EQ(m.scan().lastScanLabel(), "Scanned just now");
    }
}

TEST(WorkspaceActions, ReceiptViewsLabelAndTheNotificationsOffer) {
    FixtureParts f;
    FixtureParts& m = f;
    m.workspaceActions();
    EXPECT_EQ(m.scan().lastScanLabel(), "Not scanned yet");
    EXPECT_EQ(m.receipts().selectedHistoryRecord(), std::nullopt);

    const CleanupRecord data = receipt(FixtureParts::kDataID);
    const CleanupRecord newest = receipt(std::nullopt, RecoveryState::partial);
    const CleanupRecord restored = receipt(FixtureParts::kStartupID, RecoveryState::restored);
    const CleanupRecord emptied = receipt(FixtureParts::kStartupID, RecoveryState::unavailable);
    const CleanupRecord available = receipt(FixtureParts::kStartupID);
    // On the startup volume, "newest" (partial) and "available" can be recovered, which makes 2.
    // The restored and emptied receipts don't count, nor does "data", which is available but
    // belongs to another volume.
    m.receipts().setHistory({data, newest, restored, emptied, available});
    EXPECT_EQ(m.receipts().recoverableReceiptCount(), 2);
    m.receipts().setSelectedHistoryID(data.id);  // another volume's
    // A selected id from another volume is ignored and the first receipt of the current volume
    // stands in, here the one without a volume id.
    EXPECT_EQ(m.receipts().selectedHistoryRecord()->id, newest.id);
    m.receipts().setSelectedHistoryID(available.id);
    EXPECT_EQ(m.receipts().selectedHistoryRecord()->id, available.id);

    ScanSnapshot failed = VolumeSession::emptyScan(FixtureParts::startupVolume());
    failed.status = ScanStatus::failed;
    // Five seconds before the fixture's clock, which still reads as "just now". A failed scan gets
    // the same label as a finished one.
    failed.completedAt = f.home.clock().now() - 5;
    m.scan().publishResults(failed);
    EXPECT_EQ(m.scan().lastScanLabel(), "Scanned just now");

    struct Case {
        MaintainNotificationAuthorization authorization;
        std::optional<std::string> error;
        bool offered;
    };
    using A = MaintainNotificationAuthorization;
    // The offer needs both a denied permission and an error that speaks of notifications, in
    // whatever case: "NOTIFICATIONS ARE OFF" counts, "The disk is full." doesn't. The same kind of
    // text with another permission state, or no error at all, gives no offer.
    const Case cases[] = {
        {A::denied, "Allow notifications to keep Maintain Mode automatic.", true},
        {A::denied, "NOTIFICATIONS ARE OFF", true},
        {A::authorized, "Notifications are off", false},
        {A::notDetermined, "Notifications are off", false},
        {A::denied, "The disk is full.", false},
        {A::denied, std::nullopt, false},
    };
    for (const Case& c : cases) {
        m.maintain().setNotificationAuthorization(c.authorization);
        m.navigation().setErrorMessage(c.error);
        EXPECT_EQ(m.workspaceActions().shouldOfferNotificationSettingsForError(), c.offered) << c.error.value_or("none");
    }
    // A desktop without a notifications panel is never offered one.
    f.workspace->opensSettings = false;
    m.maintain().setNotificationAuthorization(A::denied);
    m.navigation().setErrorMessage("Notifications are off");
    EXPECT_FALSE(m.workspaceActions().canOpenNotificationSettings());
    EXPECT_FALSE(m.workspaceActions().shouldOfferNotificationSettingsForError());
}

}  // namespace
}  // namespace dravik::test
