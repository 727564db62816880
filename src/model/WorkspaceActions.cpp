// Leaving the application for a moment (showing an item or a Trash folder,
// opening the privacy notice or a settings page), and finishing the welcome.

#include "model/WorkspaceActions.h"

#include "core/TextRules.h"
#include "model/VolumePaths.h"
#include "platform/TrashLocations.h"

namespace dravik {

namespace {

// Hands items, Trash folders, the privacy notice and settings pages to the desktop's workspace,
// and finishes the welcome. Before an item or Trash folder is opened, its volume is checked as
// mounted now: the selected one through the read check of WorkingVolume, a receipt's through a
// fresh lookup. Where something cannot be shown, the reason goes to m_navigation as an error
// message. Finishing the welcome stores that it is done, then either starts a scan or leaves a
// notice.
constexpr const char* kNoFileManagerToShow = "No file manager was found to show this item.";
constexpr const char* kNoFileManagerForTrash = "No file manager was found to open the Trash.";

// Where the Trash's items lie for a volume: the home Trash on the startup
// volume, the volume's own Trash otherwise.
std::string trashFolder(const StorageVolume& volume) {
    if (volume.isStartup) return TrashLocations::home().files();
    return TrashLocations::forVolume(volume.mountPath, TrashLocations::currentUserID()).files();
}

}  // namespace

// The other parts are kept by reference and must outlive this object. `privacyNotice` is kept as a
// function and asked at each opening, not once here.
WorkspaceActions::WorkspaceActions(const ModelEnvironment& environment, WorkingVolume& volume, Receipts& receipts,
                                   ScanLifecycle& scan, MaintainAccess& maintain, ModelSettings& settings,
                                   ModelNavigation& navigation,
                                   std::function<std::optional<std::string>()> privacyNotice)
    : m_env(environment),
      m_volume(volume),
      m_receipts(receipts),
      m_scan(scan),
      m_maintain(maintain),
      m_settings(settings),
      m_navigation(navigation),
      m_privacyNotice(std::move(privacyNotice)) {}

bool WorkspaceActions::shouldOfferNotificationSettingsForError() const {
    const std::optional<std::string>& error = m_navigation.errorMessage().value();
    // The kind of failure is recognized by its text, ignoring case, so "Notifications are turned
    // off" counts. The error is tested for presence before it is read, and the desktop is asked
    // last, only when the rest holds.
    return m_maintain.maintainNotificationAuthorization().value() == MaintainNotificationAuthorization::denied &&
           error && containsCaseFolded(*error, "notification") && canOpenNotificationSettings();
}

void WorkspaceActions::reveal(const ScanCandidate& candidate) {
    if (!m_volume.validateSelectedVolumeForRead()) {
        // Set after the read check has set its own error, so the person reads about revealing the
        // item.
        m_navigation.setErrorMessage("Reconnect " + m_volume.selectedVolume()->name + " before revealing this item.");
        return;
    }
    // Read after the volume check, which can replace the session and with it the results.
    const ScanSnapshot& results = m_scan.snapshot().value();
    if (m_volume.snapshotBelongsToSelectedVolume(results))
        for (const ScanCandidate& c : results.candidates)
            if (c.id == candidate.id && c.path == candidate.path) {
                if (!m_env.workspace->reveal({c.path})) m_navigation.setErrorMessage(kNoFileManagerToShow);
                return;
            }
    m_navigation.setErrorMessage("That item isn’t in the latest scan of " + m_volume.selectedVolume()->name +
                                 ". Scan it again.");
}

void WorkspaceActions::openTrash() {
    if (!m_volume.validateSelectedVolumeForRead()) return;
    // The first receipt that still has recovery items decides which Trash opens; receipts without
    // any are passed over.
    for (const CleanupRecord* r : m_receipts.selectedVolumeReceipts())
        if (!r->recoveryItems.empty()) {
            // Copied so that the record stays valid whatever happens to the receipts while it is
            // being opened.
            const CleanupRecord record = *r;
            openTrash(record);
            return;
        }
    const StorageVolume& volume = m_volume.selectedVolume().value();
    const std::string folder = trashFolder(volume);
    // With no receipt to point at, the volume's Trash folder itself is opened, provided that it
    // exists.
    if (volume.isConnected && m_env.exists(folder)) {
        if (!m_env.workspace->open(Workspace::fileURL(folder))) m_navigation.setErrorMessage(kNoFileManagerForTrash);
        return;
    }
    m_navigation.setErrorMessage("No accessible Trash folder was found on " + volume.name + ".");
}

void WorkspaceActions::showTrashInFileManager() {
    if (!m_env.workspace->showTrashInFileManager()) m_navigation.setErrorMessage(kNoFileManagerForTrash);
}

// Works on the receipt's own volume, which need not be the selected one, and leaves the selection
// as it is.
void WorkspaceActions::openTrash(const CleanupRecord& record) {
    const std::optional<StorageVolume> volume = m_volume.freshlyResolvedVolume(record);
    if (!volume) {
        m_navigation.setErrorMessage("Reconnect " + record.volumeName.value_or("the original disk") +
                                     " before opening its Trash.");
        return;
    }
    if (!record.recoveryItems.empty()) {
        // The volume may now be mounted elsewhere than when the receipt was written, so the
        // recorded path is first carried over to the present mount. Only the first item is tried;
        // when it has no such path or no longer exists, the folder is opened instead.
        const std::optional<std::string> item =
            VolumePaths::rebasedPath(record.recoveryItems.front().recoveryPath, record.volumeRootPath, *volume);
        if (item && m_env.exists(*item)) {
            if (!m_env.workspace->reveal({*item})) m_navigation.setErrorMessage(kNoFileManagerForTrash);
            return;
        }
    }
    const std::string folder = trashFolder(*volume);
    // The home Trash is opened without testing that it exists, so a failure there is reported by
    // open(). On another volume a missing folder leads to the last message.
    if (volume->isStartup || m_env.exists(folder)) {
        if (!m_env.workspace->open(Workspace::fileURL(folder))) m_navigation.setErrorMessage(kNoFileManagerForTrash);
        return;
    }
    m_navigation.setErrorMessage("The disk is connected, but its Trash can’t be opened right now.");
}

void WorkspaceActions::openPrivacyNotice() {
    // Missing, or no application to show it: either way the person hears why nothing opened.
    const std::optional<std::string> notice = m_privacyNotice();
    if (!notice || !m_env.workspace->open(Workspace::fileURL(*notice)))
        m_navigation.setErrorMessage("The bundled privacy notice could not be opened.");
}

void WorkspaceActions::openFullDiskAccessSettings() { m_env.workspace->open(kFullDiskAccessSettings); }
void WorkspaceActions::openFilesAndFoldersSettings() { m_env.workspace->open(kFilesAndFoldersSettings); }
bool WorkspaceActions::canOpenFullDiskAccessSettings() const {
    return m_env.workspace->canOpen(kFullDiskAccessSettings);
}
bool WorkspaceActions::canOpenFilesAndFoldersSettings() const {
    return m_env.workspace->canOpen(kFilesAndFoldersSettings);
}
bool WorkspaceActions::canOpenNotificationSettings() const { return m_env.workspace->canOpen(kNotificationSettings); }

void WorkspaceActions::openNotificationSettings() {
    if (!m_env.workspace->open(kNotificationSettings))
        m_navigation.setErrorMessage("The desktop’s notification settings couldn’t be opened.");
}

void WorkspaceActions::completeOnboardingAndScan() {
    // Stored before the volume check: if the check fails, the welcome stays finished and the
    // person sees the error from the check instead of a scan.
    m_settings.editPreferences([](AppPreferences& p) { p.completedOnboarding = true; });
    m_navigation.setShowOnboarding(false);
    if (m_volume.validateSelectedVolumeForRead()) m_scan.beginScan(ScanPurpose::manual(), false, false);
}

// Three notices are possible, tested in this order: a mapping is running, one has finished before,
// or neither. The running one comes first because an earlier mapping may have left its time
// behind. The section is switched before the state is read, so a mapping that the Overview starts
// at once is counted.
void WorkspaceActions::completeOnboardingWithoutScan() {
    m_settings.editPreferences([](AppPreferences& p) { p.completedOnboarding = true; });
    m_navigation.setShowOnboarding(false);
    m_navigation.setSection(AppSection::overview);
    // The Overview behind the welcome maps the disk as soon as it shows; the
    // notice says so rather than claim that nothing was read.
    if (m_env.diskMapSession->isScanning().value())
        m_navigation.setNotice("Mapping your storage. Nothing is scanned for cleanup until you start.");
    else if (m_env.diskMapSession->lastMappedAt().value())
        m_navigation.setNotice(
            "Your storage was mapped. Nothing was scanned for cleanup: start whenever you are ready.");
    else
        m_navigation.setNotice("Nothing was scanned. Start whenever you are ready.");
}

}  // namespace dravik
