// Leaving the application for a moment (showing an item or a Trash folder,
// opening the privacy notice or a settings page), finishing the welcome,
// and the read-only views of the receipts.

#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "model/TessikModel.h"
#include "model/VolumePaths.h"
#include "platform/TrashLocations.h"

namespace dravik {

namespace {

constexpr const char* kNoFileManagerToShow = "No file manager was found to show this item.";
constexpr const char* kNoFileManagerForTrash = "No file manager was found to open the Trash.";

// Where the Trash's items lie for a volume: the home Trash on the startup
// volume, the volume's own Trash otherwise.
std::string trashFolder(const StorageVolume& volume) {
    if (volume.isStartup) return TrashLocations::home().files();
    // The user ID is passed along because the folder wanted is the one this user's items go to on
    // that volume.
    return TrashLocations::forVolume(volume.mountPath, TrashLocations::currentUserID()).files();
}

}  // namespace

// Hands out a copy of what selectedHistoryReceipt() finds, so the caller can keep it while the
// history changes.
std::optional<CleanupRecord> TessikModel::selectedHistoryRecord() const {
    if (const CleanupRecord* record = selectedHistoryReceipt()) return *record;
    return std::nullopt;
}

// The pointer is borrowed from the receipt list and null when the selected volume has no receipts.
// The local vector holds only pointers, so its end does not invalidate the result.
const CleanupRecord* TessikModel::selectedHistoryReceipt() const {
    const std::vector<const CleanupRecord*> receipts = selectedVolumeReceipts();
    if (receipts.empty()) return nullptr;
    // The stored ID can name a receipt that is not among this volume's, for instance after
    // switching disks. The search then finds nothing and the first receipt stands in, just as when
    // no ID is set.
    if (const std::optional<Uuid>& id = m_selectedHistoryID.value())
        for (const CleanupRecord* r : receipts)
            if (r->id == *id) return r;
    return receipts.front();
}

// Counts receipts, not items: one with a single item left adds 1, and so does one with fifty.
// Available and partial are the two states that still offer something to restore.
int TessikModel::recoverableReceiptCount() const {
    int count = 0;
    for (const CleanupRecord& r : selectedVolumeHistory())
        if (r.recoveryState == RecoveryState::available || r.recoveryState == RecoveryState::partial) ++count;
    return count;
}

std::string TessikModel::lastScanLabel() const {
    // Checked first so that completedAt is not formatted for a snapshot no scan has filled.
    if (m_snapshot->status == ScanStatus::neverScanned) return "Not scanned yet";
    return "Scanned " + relativeTessikDate(m_snapshot->completedAt, now());
}

// The error is recognised by its text, so a message about notifications must contain the word
// "notification", in any letter case, for the button to appear. The desktop is asked last, once
// the other conditions hold.
bool TessikModel::shouldOfferNotificationSettingsForError() const {
    const std::optional<std::string>& error = m_errorMessage.value();
    return m_maintainNotificationAuthorization.value() == MaintainNotificationAuthorization::denied && error &&
           containsCaseFolded(*error, "notification") && canOpenNotificationSettings();
}

void TessikModel::reveal(const ScanCandidate& candidate) {
    if (!validateSelectedVolumeForRead()) {
        m_errorMessage.set("Reconnect " + m_selectedVolume->name + " before revealing this item.");
        return;
    }
    // The candidate passed in may come from an older list. Its ID and path must both match an
    // entry in the current snapshot, and that entry's path is the one shown. A snapshot of another
    // volume skips the search and ends in the message below.
    if (snapshotBelongsToSelectedVolume(m_snapshot.value()))
        for (const ScanCandidate& c : m_snapshot->candidates)
            if (c.id == candidate.id && c.path == candidate.path) {
                if (!m_workspace->reveal({c.path})) m_errorMessage.set(kNoFileManagerToShow);
                return;
            }
    m_errorMessage.set("That item isn’t in the latest scan of " + m_selectedVolume->name + ". Scan it again.");
}

void TessikModel::openTrash() {
    if (!validateSelectedVolumeForRead()) return;
    // The first receipt with items left decides, because openTrash(record) can point at an actual
    // item. The bare folder is opened only when no receipt of this volume has any left.
    for (const CleanupRecord& r : selectedVolumeHistory())
        if (!r.recoveryItems.empty()) {
            openTrash(r);
            return;
        }
    const StorageVolume& volume = m_selectedVolume.value();
    const std::string folder = trashFolder(volume);
    if (volume.isConnected && m_exists(folder)) {
        if (!m_workspace->open(Workspace::fileURL(folder))) m_errorMessage.set(kNoFileManagerForTrash);
        return;
    }
    m_errorMessage.set("No accessible Trash folder was found on " + volume.name + ".");
}

void TessikModel::showTrashInFileManager() {
    if (!m_workspace->showTrashInFileManager()) m_errorMessage.set(kNoFileManagerForTrash);
}

void TessikModel::openTrash(const CleanupRecord& record) {
    // The receipt may belong to a disk other than the selected one, so its volume is looked up
    // anew instead of using m_selectedVolume.
    const std::optional<StorageVolume> volume = freshlyResolvedVolume(record);
    if (!volume) {
        m_errorMessage.set("Reconnect " + record.volumeName.value_or("the original disk") +
                           " before opening its Trash.");
        return;
    }
    if (!record.recoveryItems.empty()) {
        // The recorded path starts at the root the disk had when the receipt was written. It is
        // moved onto the current mount path, since the disk may now be mounted elsewhere. Only the
        // first item is tried; if it is no longer there, the Trash folder is opened instead.
        const std::optional<std::string> item =
            VolumePaths::rebasedPath(record.recoveryItems.front().recoveryPath, record.volumeRootPath, *volume);
        if (item && m_exists(*item)) {
            if (!m_workspace->reveal({*item})) m_errorMessage.set(kNoFileManagerForTrash);
            return;
        }
    }
    const std::string folder = trashFolder(*volume);
    // The home Trash is opened without an existence check, while another volume's folder must
    // exist first.
    if (volume->isStartup || m_exists(folder)) {
        if (!m_workspace->open(Workspace::fileURL(folder))) m_errorMessage.set(kNoFileManagerForTrash);
        return;
    }
    m_errorMessage.set("The disk is connected, but its Trash can’t be opened right now.");
}

void TessikModel::openPrivacyNotice() {
    if (const std::optional<std::string> notice = m_privacyNotice()) {
        m_workspace->open(Workspace::fileURL(*notice));
        return;
    }
    m_errorMessage.set("The bundled privacy notice could not be opened.");
}

void TessikModel::openFullDiskAccessSettings() { m_workspace->open(kFullDiskAccessSettings); }
void TessikModel::openFilesAndFoldersSettings() { m_workspace->open(kFilesAndFoldersSettings); }
bool TessikModel::canOpenNotificationSettings() const { return m_workspace->canOpen(kNotificationSettings); }

void TessikModel::openNotificationSettings() {
    if (!m_workspace->open(kNotificationSettings))
        m_errorMessage.set("The desktop’s notification settings couldn’t be opened.");
}

void TessikModel::completeOnboardingAndScan() {
    // The welcome is marked as done before the volume is checked, so an unreadable disk prevents
    // the scan but does not bring the welcome back.
    editPreferences([](AppPreferences& p) { p.completedOnboarding = true; });
    m_showOnboarding.set(false);
    if (validateSelectedVolumeForRead()) beginScan(ScanPurpose::manual(), false, false);
}

void TessikModel::completeOnboardingWithoutScan() {
    editPreferences([](AppPreferences& p) { p.completedOnboarding = true; });
    m_showOnboarding.set(false);
    m_section.set(AppSection::overview);
    // The Overview behind the welcome maps the disk as soon as it shows; the
    // notice says so rather than claim that nothing was read.
    if (m_diskMapSession->isScanning().value())
        m_notice.set("Mapping your storage. Nothing is scanned for cleanup until you start.");
    else if (m_diskMapSession->lastMappedAt().value())
        m_notice.set("Your storage was mapped. Nothing was scanned for cleanup: start whenever you are ready.");
    else
        m_notice.set("Nothing was scanned. Start whenever you are ready.");
}

}  // namespace dravik
