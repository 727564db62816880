/*
 * Describes the Scanning pane from the selected volume, the preferences and the last scan. The
 * presentation gathers its detail lines from small functions that look only at their arguments,
 * and each of these tests its cases in order, the first match giving the text.
 */
#include "screens/settings/ScanningPanePresentation.h"

#include <algorithm>

namespace dravik {
namespace {

// Both endings carry their own leading space and may hold a verb: 1 gives "1 folder was" and 3
// gives "3 folders were".
std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + (n == 1 ? one : many);
}

}  // namespace

std::string personalFolderDetail(const StorageVolume& volume, const AppPreferences& p) {
    if (!volume.isStartup) return "Startup disk only";
    // Warns only while the review is on and both categories are excluded. With just one excluded
    // the other can still show items, so the usual folder list is given.
    if (p.personalFolderReviewEnabled && p.excludedCategories.contains(ScanCategory::installers) &&
        p.excludedCategories.contains(ScanCategory::largeFiles))
        return "Installers and large files are excluded, so nothing shows";
    return "Downloads, Desktop and Documents";
}

std::string trashReviewDetail(const StorageVolume& volume, const AppPreferences& p) {
    if (!volume.isStartup) return "Startup disk only";
    // Comes after the startup test, so another disk reads "Startup disk only" even when Trash is
    // excluded too.
    if (p.excludedCategories.contains(ScanCategory::trash)) return "Excluded in Exclusions";
    return "Shows its size. Never empties it.";
}

std::string exclusionSummary(const AppPreferences& p) {
    const std::size_t n = p.excludedPaths.size() + p.excludedCategories.size() + p.excludedFileExtensions.size() +
                          p.excludedApplicationIDs.size();
    return n == 0 ? "None" : counted(n, " rule", " rules");
}

std::string savedChoicesLine(const AppPreferences& p) {
    return counted(p.keptCandidatePaths.size(), " choice", " choices") + " saved";
}

std::string permissionStatusDescription(const ScanSnapshot& snapshot, bool canOpenSettings) {
    // Counts only permission issues, so a scan whose issues are all of other kinds is described as
    // having no blocked folders.
    const auto n = static_cast<std::size_t>(std::count_if(snapshot.issues.begin(), snapshot.issues.end(), [](const ScanIssue& i) {
        return i.kind == ScanIssue::Kind::permissionDenied;
    }));
    // Blocked folders take precedence over the scan's status. With two of them and no settings
    // page the line reads "2 folders were blocked in the last scan. Make them readable to your
    // account, then scan again."
    if (n > 0)
        return counted(n, " folder was", " folders were") + " blocked in the last scan. " +
               (canOpenSettings ? "Allow access, then scan again."
                                : n == 1 ? "Make it readable to your account, then scan again."
                                         : "Make them readable to your account, then scan again.");
    if (snapshot.status != ScanStatus::neverScanned) return "No folders were blocked in the last scan.";
    return "Folders your account can’t read are skipped as they are scanned.";
}

ScanningPanePresentation ScanningPanePresentation::present(const Inputs& in) {
    // Dereferenced without a test, so the caller must always supply preferences; the snapshot, by
    // contrast, may be null.
    const AppPreferences& prefs = *in.preferences;
    const StorageVolume& v = in.volume;
    ScanningPanePresentation p;
    p.scanTitle = in.isScanning ? "Scanning…" : "Scan now";
    p.scanEnabled = !in.isScanning && v.isConnected && in.canChangeVolume;

    // The switch shows the stored preference even where it cannot be used: on another disk it may
    // be on yet disabled.
    p.personalFolders = {"Review personal folders", personalFolderDetail(v, prefs), "Personal-folder review",
                         prefs.personalFolderReviewEnabled, v.isStartup};
    p.trashReview = {"Review Trash size", trashReviewDetail(v, prefs), "Trash review", prefs.trashReviewEnabled,
                     v.isStartup};
    // The namespace is needed because the struct's own exclusionSummary field hides the free
    // function inside this member.
    p.exclusionSummary = dravik::exclusionSummary(prefs);
    p.rememberKeepChoices = {"Remember “Keep this” choices", savedChoicesLine(prefs), "Remember Keep this choices",
                             prefs.rememberKeepChoices, true};
    // One page of either kind is enough for the "Allow access" advice, while the two buttons below
    // depend each on its own flag.
    const bool canOpenSettings = in.canOpenFilesAndFolders || in.canOpenFullDiskAccess;
    p.permissionStatus = permissionStatusDescription(in.snapshot ? *in.snapshot : ScanSnapshot::empty(), canOpenSettings);
    if (in.canOpenFilesAndFolders) p.filesAndFoldersTitle = "Files & Folders…";
    if (in.canOpenFullDiskAccess) p.fullDiskAccessTitle = "Folder Access…";
    return p;
}

}  // namespace dravik
