// Old installers, the Trash, leftovers of removed apps and large personal files.
#include "core/PersonalScanJobs.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/ScanCategoryJob.h"
#include "core/ScanCategoryJobSupport.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "platform/Bundle.h"
#include "platform/Cancellation.h"
#include "platform/DirectoryEnumerator.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

// Lower-case and without the dot, because scanInstallers lower-cases an entry's extension before
// looking it up: "Setup.DMG" is looked up as "dmg".
constexpr std::array<std::string_view, 3> kInstallerExtensions{"dmg", "pkg", "iso"};
// 1024 × 1024 bytes. scanTrash drops an item whose allocated size is below this; an item of
// exactly this size is still listed.
constexpr std::int64_t kTrashMinimumBytes = 1'048'576;

// One row per folder that scanSavedApplicationState reads: which entries count there and the words
// shown for them. The views point at string literals, so a row owns nothing.
struct LeftoverFolder {
    std::string_view relativePath;
    std::string_view requiredExtension;  // compared exactly; empty: every entry, named by its whole name
    // Lower-case, because it stands in the middle of the reason sentence ("This preferences file
    // belongs to ..."); capitalizedWords turns it into the "Leftover type" value.
    std::string_view noun;
    std::string_view impact;
};
// The same three paths are the leftovers bases in SafePathPolicy::baseURLs. A folder added here
// needs its base there too, or the policy does not accept the items inside it.
constexpr std::array<LeftoverFolder, 3> kLeftoverFolders{{
    {"Library/Saved Application State", "savedState", "saved window state",
     "If you reinstall the app, its previous window state will not be restored."},
    {"Library/Preferences", "plist", "preferences file",
     "If you reinstall the app, its old preferences will not return. The item stays recoverable in Trash."},
    {"Library/Containers", "", "sandbox container",
     "The app's local settings and support data in this container will be removed. Confirm you no longer need data "
     "from the uninstalled app."},
}};

// Folders inside an app whose bundles count as installed too, and the
// bundle extensions taken from them (lower-cased).
constexpr std::array<std::string_view, 6> kInsideAppFolders{
    "Contents/PlugIns",       "Contents/Extensions",         "Contents/Library/LoginItems",
    "Contents/XPCServices", "Contents/Library/SystemExtensions", "Contents/Helpers"};
constexpr std::array<std::string_view, 4> kBundleExtensions{"appex", "app", "xpc", "systemextension"};

constexpr std::string_view kLargeFileReason =
    "This is one of the largest files in a personal folder. Dravik will never select it automatically.";
constexpr std::string_view kLargeFileImpact = "Review the exact file before moving it to Trash.";

// Compares exactly, so callers lower-case the value first. The lists hold a handful of entries,
// which makes a linear search enough.
template <std::size_t N>
bool isOneOf(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Changes only the bytes a to z, whatever the locale; the bytes of other UTF-8 characters pass
// through untouched.
std::string asciiUppercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// "saved window state" → "Saved Window State".
std::string capitalizedWords(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    // The bound includes text.size() so that a text ending in a space gets one last, empty word:
    // "a " leaves start at 2, where substr is still valid. Each space is copied as it is found, so
    // runs of spaces keep their length.
    while (start <= text.size()) {
        const auto space = text.find(' ', start);
        const auto word = text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
        out += capitalizedFirst(word);
        if (space == std::string_view::npos) break;
        out += ' ';
        start = space + 1;
    }
    return out;
}

// An item without a known modification date does not count as old and is left out. The comparison
// is strict: a date equal to the limit is still too new. A true result also guarantees that the
// date is set, which the callers rely on when they dereference it.
bool olderThan(const FileMetrics& metrics, Date limit) {
    return metrics.newestModificationDate && *metrics.newestModificationDate < limit;
}

}  // namespace

// Offers the installer files lying directly in the Downloads base, without descending into
// subfolders. The tests that need only the name and path run first, so an entry is measured only
// when its extension and location already qualify.
std::vector<ScanCandidate> PersonalScanJobs::scanInstallers(int minimumAgeDays, std::vector<ScanIssue>& issues) {
    std::vector<ScanCandidate> candidates;
    const auto bases = m_context.policy.baseURLs(ScanCategory::installers);
    // In volume scope the policy gives no installers base, and the folder may be absent in home
    // scope; both give an empty result without an issue.
    if (bases.empty() || !scanjob::isFolder(bases.front())) return candidates;
    const std::string& folder = bases.front();
    const Date limit = m_context.cutoff(minimumAgeDays);
    for (const auto& entry : scanjob::visibleEntries(m_context, folder, issues)) {
        throwIfStopped(m_context.stop);
        const std::string extension = lowercased(PathRules::pathExtension(entry.name));
        // Both lookups use the lower-cased extension, so excluding "dmg" also leaves out
        // "Setup.DMG".
        if (!isOneOf(kInstallerExtensions, extension) || m_context.excludedFileExtensions.count(extension)) continue;
        const std::string path = PathRules::appending(folder, entry.name);
        if (SafePathPolicy::intersectsExclusion(path, m_context.exclusions)) continue;
        auto metrics = scanjob::measured(m_context, m_measurements, path, issues);
        // The order matters: metrics must exist before olderThan reads them, and olderThan must
        // have confirmed the date before the evidence below dereferences it.
        if (!metrics || !olderThan(*metrics, limit) || !m_context.admitsCandidatePath(path, issues)) continue;
        std::vector<CandidateEvidence> evidence{
            {"Installer type", asciiUppercased(extension)},
            {"Age", relativeTessikDate(*metrics->newestModificationDate, m_context.now())},
            scanjob::sizeEvidence(metrics->allocatedSize), scanjob::recoveryEvidence(RecoveryMethod::trash)};
        candidates.push_back(scanjob::measuredCandidate(
            m_context, path, ScanCategory::installers, *metrics, SafetyLevel::safe, RecoveryMethod::trash,
            "This recognized installer package has not changed for at least " + std::to_string(minimumAgeDays) +
                " days. Removing the downloaded package does not uninstall the app.",
            "The local installer copy moves to Trash and stays recoverable; download it again if you need an offline "
            "reinstall later.",
            std::move(evidence)));
    }
    scanjob::sortBySize(candidates);
    return candidates;
}

// Lists what is already in the Trash for information. The candidates are rated protected and carry
// no recovery method, and their evidence sends the person to the Trash itself. Unlike the
// installers and leftovers, they have no minimum age.
std::vector<ScanCandidate> PersonalScanJobs::scanTrash(std::vector<ScanIssue>& issues) {
    std::vector<ScanCandidate> candidates;
    const auto bases = m_context.policy.baseURLs(ScanCategory::trash);
    if (bases.empty() || !scanjob::isFolder(bases.front())) return candidates;
    const std::string& folder = bases.front();
    for (const auto& entry : scanjob::visibleEntries(m_context, folder, issues)) {
        throwIfStopped(m_context.stop);
        const std::string path = PathRules::appending(folder, entry.name);
        if (SafePathPolicy::intersectsExclusion(path, m_context.exclusions)) continue;
        auto metrics = scanjob::measured(m_context, m_measurements, path, issues);
        if (!metrics || metrics->allocatedSize < kTrashMinimumBytes) continue;
        // Asked only of items that are large enough, so the many small entries a Trash can hold
        // cost no more than their measurement.
        if (m_context.containsExcludedFileType(path, m_context.excludedFileExtensions) ||
            !m_context.admitsCandidatePath(path, issues))
            continue;
        std::vector<CandidateEvidence> evidence{{"Action", "Open Trash to review"},
                                                scanjob::sizeEvidence(metrics->allocatedSize),
                                                scanjob::recoveryEvidence(RecoveryMethod::none)};
        candidates.push_back(scanjob::measuredCandidate(
            m_context, path, ScanCategory::trash, *metrics, SafetyLevel::protected_, RecoveryMethod::none,
            "This item is already in the Trash.",
            "Review and empty the Trash in Files when you no longer need its recovery copy.", std::move(evidence)));
    }
    scanjob::sortBySize(candidates);
    return candidates;
}

// Covers all three folders of kLeftoverFolders, not just saved window state. An entry is a
// leftover when its name gives an application ID that matches no installed or excluded app, it is
// older than the limit, and the app registry knows no location for that ID.
std::vector<ScanCandidate> PersonalScanJobs::scanSavedApplicationState(int minimumAgeDays,
                                                                       std::vector<ScanIssue>& issues) {
    // Built once, before the folder loop, because it walks every application folder. Installed and
    // excluded identifiers go into one set, all lower-cased, so either kind keeps an entry from
    // being offered.
    std::set<std::string> kept = installedBundleIdentifiers();
    for (const auto& id : m_context.excludedApplicationIDs) kept.insert(lowercased(id));
    const Date limit = m_context.cutoff(minimumAgeDays);
    std::vector<ScanCandidate> candidates;
    for (const auto& folder : kLeftoverFolders) {
        const std::string base = PathRules::appending(m_context.homeURL, folder.relativePath);
        if (!scanjob::isFolder(base)) continue;
        for (const auto& entry : scanjob::visibleEntries(m_context, base, issues)) {
            // This also guards against a half-filled set: installedBundleIdentifiers returns early
            // when the scan is stopped, and with identifiers missing, installed apps would look
            // removed. The throw comes before any entry is judged.
            throwIfStopped(m_context.stop);
            std::string id = entry.name;
            if (!folder.requiredExtension.empty()) {
                // Compared without changing the case, unlike the installer extensions. For
                // example, "com.example.Editor.plist" passes in the preferences folder and gives
                // the ID "com.example.Editor".
                if (PathRules::pathExtension(entry.name) != folder.requiredExtension) continue;
                id = std::string(PathRules::deletingPathExtension(entry.name));
            }
            const std::string path = PathRules::appending(base, entry.name);
            if (SafePathPolicy::intersectsExclusion(path, m_context.exclusions)) continue;
            // A name without a dot is not taken for a bundle identifier: "settings.plist" gives
            // "settings" and is skipped.
            if (id.find('.') == std::string::npos) continue;
            // Entries of the system's own apps are kept whether or not such an app turns up in the
            // application folders.
            if (id.starts_with("com.apple.") || ScanCategoryJob::applicationID(id, kept)) continue;
            auto metrics = scanjob::measured(m_context, m_measurements, path, issues);
            // Passing this test means the modification date is set, so the "Last changed" evidence
            // can dereference it.
            if (!metrics || !olderThan(*metrics, limit)) continue;
            if (m_context.containsExcludedFileType(path, m_context.excludedFileExtensions)) continue;
            // The last and dearest question: is the app registered anywhere else?
            if (!m_context.services.apps->applicationURLs(id).empty()) continue;
            if (!m_context.admitsCandidatePath(path, issues)) continue;
            std::vector<CandidateEvidence> evidence{
                {"Application ID", id},
                {"Leftover type", capitalizedWords(folder.noun)},
                {"Last changed", relativeTessikDate(*metrics->newestModificationDate, m_context.now())},
                scanjob::sizeEvidence(metrics->allocatedSize),
                scanjob::recoveryEvidence(RecoveryMethod::trash)};
            candidates.push_back(scanjob::measuredCandidate(
                m_context, path, ScanCategory::leftovers, *metrics, SafetyLevel::review, RecoveryMethod::trash,
                "This " + std::string(folder.noun) +
                    " belongs to an app that is not currently installed and has not changed for at least " +
                    std::to_string(minimumAgeDays) + " days.",
                std::string(folder.impact), std::move(evidence)));
        }
    }
    scanjob::sortBySize(candidates);
    // keepFirst cuts by position, so the sort has to come first. The limit of 120 covers the three
    // folders together, not each one.
    scanjob::keepFirst(candidates, maxLeftoverCandidates);
    return candidates;
}

// Walks the registry's application folders and collects the identifier of each app found, then
// those of the bundles in its kInsideAppFolders. An extension or helper can have its own
// preferences or container, which would otherwise look like the leftover of a removed app.
std::set<std::string> PersonalScanJobs::installedBundleIdentifiers() const {
    std::set<std::string> ids;
    auto insertIdentifier = [&](const std::string& bundle) {
        // A bundle whose identifier cannot be read simply adds nothing.
        if (auto id = Bundle::bundleIdentifier(bundle)) ids.insert(lowercased(*id));
    };
    DirectoryEnumerator::Options options;
    options.skipsHiddenFiles = true;
    options.skipsPackageDescendants = true;
    // Only the names matter in this walk, so files need no status call.
    options.readsStatusOfFoldersOnly = true;
    for (const auto& folder : m_context.services.apps->applicationFolders(m_context.homeURL)) {
        // A folder that cannot be read is passed over without an issue; the walk goes on with the
        // rest.
        DirectoryEnumerator walk(folder, options, [](const std::string&, int) { return true; });
        while (const auto* entry = walk.next()) {
            // Never fails; a stopped scan notices at its next item.
            if (m_context.stop.stop_requested()) return ids;
            if (PathRules::pathExtension(entry->name) != "app") continue;
            const std::string app = walk.path();
            // The app's contents are not walked. The loop below looks into its few known folders
            // instead, which is far less work than visiting every file of the app.
            walk.skipDescendants();
            insertIdentifier(app);
            for (std::string_view inside : kInsideAppFolders) {
                const std::string innerFolder = PathRules::appending(app, inside);
                auto listed = listDirectoryContents(innerFolder);
                // An app need not have all of these folders, so a failed listing is normal and
                // goes unreported.
                if (!listed) continue;
                for (const auto& bundle : *listed)
                    if (isOneOf(kBundleExtensions, lowercased(PathRules::pathExtension(bundle.name))))
                        insertIdentifier(PathRules::appending(innerFolder, bundle.name));
            }
        }
    }
    return ids;
}

// Walks each personal root in depth and builds the candidates straight from the status the walk
// has read. Files below minimumBytes are dropped on the way; the cap is applied only at the end,
// over all roots together.
std::vector<ScanCandidate> PersonalScanJobs::scanLargeFiles(std::int64_t minimumBytes, std::vector<ScanIssue>& issues) {
    // Standardizes and splits the exclusions once, rather than again for every file the walk
    // meets.
    const SafePathPolicy::PreparedExclusions prepared(m_context.exclusions);
    std::vector<ScanCandidate> candidates;
    DirectoryEnumerator::Options options;
    options.skipsHiddenFiles = true;
    options.skipsPackageDescendants = true;
    for (const auto& root : m_context.policy.baseURLs(ScanCategory::largeFiles)) {
        if (!scanjob::isFolder(root)) continue;
        // Stays empty when the root's stamp cannot be read; the device comparison further down
        // then does not apply.
        std::optional<std::uint64_t> rootDevice;
        try {
            rootDevice = FileInspection::quickStamp(root).identity.deviceID;
        } catch (const std::exception&) {
        }
        const std::string rootName(PathRules::lastComponent(root));
        // Filled by the walk's error callback through a reference, so it must be declared before
        // the walk. The failures are turned into issues after the loop.
        std::vector<std::pair<std::string, int>> failures;
        DirectoryEnumerator walk(root, options, [&](const std::string& path, int error) {
            failures.emplace_back(path, error);
            return true;
        });
        while (const auto* entry = walk.next()) {
            throwIfStopped(m_context.stop);
            // Comes before the status check, so an unreadable entry inside an exclusion raises no
            // issue. Skipping an excluded folder's descendants saves walking the whole tree under
            // it.
            if (!prepared.components.empty() && prepared.contains(walk.path())) {
                if (entry->isDirectory()) walk.skipDescendants();
                continue;
            }
            if (!entry->status) {
                m_context.appendReadIssue(walk.path(), ScanJobContext::ReadError::posix(entry->error), issues);
                continue;
            }
            const FileStatus& s = *entry->status;
            if (s.type == FileType::directory) {
                // Never leave the root's volume: a disk mounted inside is not walked.
                if (rootDevice && s.device != *rootDevice) walk.skipDescendants();
                continue;
            }
            // Symbolic links, sockets, pipes and devices end here; only regular files are offered.
            if (s.type != FileType::regular) continue;
            if (m_context.excludedFileExtensions.count(lowercased(PathRules::pathExtension(entry->name)))) continue;
            // The bytes removing this name frees, as the cleanup will measure
            // it: a file with other names frees nothing and is not offered.
            const std::int64_t size = FileInspection::freedSize(s);
            // Checked before the path is copied and the policy is asked, so the great number of
            // small files costs little.
            if (size < minimumBytes) continue;
            const std::string path = walk.path();
            if (!m_context.admitsCandidatePath(path, issues)) continue;
            ScanCandidate c;
            c.id = Uuid::random();
            c.category = ScanCategory::largeFiles;
            c.displayName = std::string(entry->name);
            c.redactedPath = m_context.redactedPath(path);
            c.path = PathRules::standardize(path);
            c.size = size;
            c.itemCount = 1;
            c.modifiedAt = s.modified;
            c.safety = SafetyLevel::review;
            c.recovery = RecoveryMethod::trash;
            c.reason = kLargeFileReason;
            c.impact = kLargeFileImpact;
            c.evidence = {{"Folder", rootName}, scanjob::sizeEvidence(size),
                          scanjob::recoveryEvidence(RecoveryMethod::trash)};
            // Taken from the same status as the size and date, so all three describe the file as
            // it was at one moment.
            c.fileSystemIdentity = FileInspection::identity(s);
            candidates.push_back(std::move(c));
        }
        // Keeps one badly readable root from flooding the issue list: of 20 failures, the first 8
        // are reported and the rest are dropped.
        const std::size_t reported = std::min(failures.size(), reportedWalkFailuresPerRoot);
        for (std::size_t i = 0; i < reported; ++i)
            m_context.appendReadIssue(failures[i].first, ScanJobContext::ReadError::posix(failures[i].second), issues);
    }
    scanjob::sortBySize(candidates);
    scanjob::keepFirst(candidates, maxLargeFileCandidates);
    return candidates;
}

}  // namespace dravik
