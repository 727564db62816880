// The walk for tagged build folders and Cargo target folders, and the old
// build copies inside Cargo's.
#include "core/BuildFolderScan.h"

#include <algorithm>
#include <array>

#include "core/BuildFolderProject.h"
#include "core/CacheDirectoryTag.h"
#include "core/CandidateSelection.h"
#include "core/CargoTargetFolder.h"
#include "core/DeveloperToolScanning.h"
#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/ScanCategoryJobSupport.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "platform/Cancellation.h"
#include "platform/DirectoryEnumerator.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

// Compared exactly, and only with folders directly in the home folder; a folder of the same name
// deeper down is walked.
constexpr std::array<std::string_view, 10> kNeverWalked{"Library",   "Applications", "Pictures",   "Movies",
                                                        "Music",     "Public",       "anaconda3",  "miniconda3",
                                                        "miniforge3", "mambaforge"};
constexpr std::array<std::string_view, 3> kPersonalFolders{"Desktop", "Documents", "Downloads"};
// A name's position is its rank, earlier being walked first. Names are lowercased before the
// search, so entries must be in lower case.
constexpr std::array<std::string_view, 9> kPreferredOrder{"developer", "projects", "repos",     "src", "code",
                                                          "dev",       "github",   "workspace", "work"};

constexpr std::string_view kCargoReason = "Rust build output. Cargo rebuilds it the next time you build this project.";
constexpr std::string_view kBuildImpact = "The next build of this project starts from scratch, which can take a while.";
constexpr std::string_view kOldCopiesReason =
    "Older Rust builds that Cargo replaced with newer ones. The newest build of each crate stays, so your next build "
    "isn't slowed.";
constexpr std::string_view kOldCopiesImpact =
    "Nothing changes for builds you run now. An old setup you go back to builds again.";

template <std::size_t N>
bool isOneOf(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// "Code" gives 4; a name not in the list gives 9, the list's size, and so sorts after every listed
// one.
std::size_t preferredRank(std::string_view name) {
    const std::string lowered = lowercased(name);
    const auto at = std::find(kPreferredOrder.begin(), kPreferredOrder.end(), lowered);
    return static_cast<std::size_t>(at - kPreferredOrder.begin());
}

}  // namespace

// In lower case, as buildFolderTarget() looks up the lowercased tool name. Being listed here is
// what rates a folder as safe and not for review.
const std::set<std::string>& BuildFolderScan::knownBuildOutputTools() {
    static const std::set<std::string> kTools{"cargo", "zig", "uv", "gradle", "meson", "swift"};
    return kTools;
}

// Ranks the folders directly in the home folder, then walks them one after another, collecting
// build folders and project files in the same pass. Only an unreadable home folder adds an issue.
// Running out of budget returns what was found so far, while a stop throws and returns nothing.
std::pair<std::vector<std::string>, ProjectSurvey> BuildFolderScan::taggedBuildFolders(
    std::vector<ScanIssue>& issues) const {
    const std::string& homeURL = m_context.homeURL;
    const SafePathPolicy::PreparedExclusions prepared(m_context.exclusions);
    // Stays empty when the home folder cannot be stamped; the check for other volumes is then
    // skipped.
    std::optional<std::uint64_t> homeDevice;
    try {
        homeDevice = FileInspection::quickStamp(homeURL).identity.deviceID;
    } catch (const std::exception&) {
    }
    ProjectSurvey found;
    std::vector<std::string> folders;
    const Date current = m_context.now();
    // One count for all the top folders together, not one for each.
    std::int64_t entries = 0;

    int error = 0;
    auto listed = listDirectoryContents(homeURL, &error);
    if (!listed) {
        // An error code of 0 is reported as EIO, so the issue never carries "no error".
        m_context.appendReadIssue(homeURL, ScanJobContext::ReadError::posix(error ? error : EIO), issues);
        return {folders, found};
    }
    struct TopLevel {
        std::string name;
        std::size_t rank;
    };
    std::vector<TopLevel> tops;
    for (const auto& entry : *listed) {
        if (entry.name.empty() || entry.name.front() == '.' || isOneOf(kNeverWalked, entry.name)) continue;
        if (!m_context.includePersonalFolders && isOneOf(kPersonalFolders, entry.name)) continue;
        if (!entry.status || entry.status->type != FileType::directory) continue;  // links are not folders
        tops.push_back({entry.name, preferredRank(entry.name)});
    }
    // The shared entry budget may run out, so this order decides what gets walked at all: "code"
    // with rank 4 goes before "Archive" with rank 9. Equal ranks sort by name, which keeps the
    // order the same from run to run.
    std::stable_sort(tops.begin(), tops.end(), [](const TopLevel& a, const TopLevel& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.name < b.name;
    });

    DirectoryEnumerator::Options options;
    options.skipsHiddenFiles = true;
    options.skipsPackageDescendants = true;
    options.readsStatusOfFoldersOnly = true;  // files need only their kind and name here
    for (const auto& top : tops) {
        // Unreadable folders are passed over without an issue.
        DirectoryEnumerator walk(PathRules::appending(homeURL, top.name), options,
                                 [](const std::string&, int) { return true; });
        while (const auto* entry = walk.next()) {
            throwIfStopped(m_context.stop);
            // Files, links and unreadable entries use up the budget too, since they are counted
            // before they are sorted out.
            if (++entries > taggedWalkEntryBudget) return {folders, found};
            if (entry->error != 0 || entry->type == FileType::symbolicLink) continue;
            if (entry->type != FileType::directory) {
                // Files matter only for the project survey. All of them are noted with the one
                // time taken before the walk.
                if (m_context.services.developerTools->readsProjectFile(entry->name))
                    m_context.services.developerTools->noteProjectFile(found, walk.path(), current);
                continue;
            }
            const FileStatus& s = *entry->status;  // folders are always read
            const std::string_view name = entry->name;
            // A folder exactly at the deepest level is still checked for a tag; one level further
            // down is skipped. These tests need only the name and level, so they run before the
            // full path is built.
            if (entry->level > taggedWalkDeepestLevel || name == "node_modules" || name == "site-packages") {
                walk.skipDescendants();
                continue;
            }
            const std::string path = walk.path();
            if (name == "mod" && PathRules::lastComponent(PathRules::deletingLastComponent(path)) == "pkg") {
                walk.skipDescendants();  // Go's module cache
                continue;
            }
            // Excluded folders and folders on another device than the home folder, such as a
            // volume mounted inside it, are left out with all they contain.
            if ((!prepared.components.empty() && prepared.contains(path)) || (homeDevice && s.device != *homeDevice)) {
                walk.skipDescendants();
                continue;
            }
            // A tag is read only after one stat found it.
            const std::string tagPath = PathRules::appending(path, CacheDirectoryTag::fileName);
            const bool tagged = pathExistsNoFollow(tagPath) && CacheDirectoryTag::tagContents(path).has_value();
            // Without a tag, only a folder named exactly "target" is tested for Cargo's layout.
            if (tagged || (name == "target" && isCargoTargetFolder(path))) {
                folders.push_back(path);
                // Stops at the outermost build folder, so one nested inside it is not listed a
                // second time.
                walk.skipDescendants();
            }
        }
    }
    return {folders, found};
}

// The tool named in the tag wins, and Cargo's layout is tried only when there is none. An untagged
// Cargo folder "~/code/myapp/src-tauri/target" becomes "myapp · src-tauri/target", tool "Cargo",
// rated safe. With no tool at all it shows "Build tool" and is rated for review.
DeveloperTarget BuildFolderScan::buildFolderTarget(const std::string& folder) {
    std::optional<std::string> tool = CacheDirectoryTag::tool(folder);
    if (!tool && isCargoTargetFolder(folder)) tool = "cargo";
    const auto [project, inside] = buildFolderProject(folder);
    const std::string loweredTool = tool ? lowercased(*tool) : std::string();
    const bool known = tool && knownBuildOutputTools().count(loweredTool) > 0;

    DeveloperTarget target;
    target.url = folder;
    target.name = project + " · " + inside;
    target.tool = tool ? capitalizedFirst(*tool) : "Build tool";
    target.safety = known ? SafetyLevel::safe : SafetyLevel::review;
    // `known` is true only when a tool is set, so `*tool` is not read from an empty optional.
    target.reason = loweredTool == "cargo"
                        ? std::string(kCargoReason)
                        : "Build output marked as rebuildable by " + (known ? *tool : "the tool that created it") + ".";
    target.impact = kBuildImpact;
    return target;
}

// Offers the replaced builds inside one Cargo folder as a single candidate. It reuses a stored
// analysis when the folder's measurement is still fresh and has one, and otherwise analyses the
// folder now. A folder that cannot be stamped or analysed, or has too little to offer, gives
// nullopt.
std::optional<ScanCandidate> BuildFolderScan::oldBuildCopiesCandidate(const std::string& folder,
                                                                      std::int64_t minimumBytes) {
    FileSystemQuickStamp stamp;
    try {
        stamp = FileInspection::quickStamp(folder);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::string key = PathRules::standardize(folder);
    const ScanMetricsCacheEntry* entry = m_measurements.freshEntry(key, stamp, m_context);
    CargoBuildFolderAnalysis analysis;
    if (entry && entry->oldBuildCopies) {
        analysis = *entry->oldBuildCopies;
    } else {
        try {
            analysis = m_context.services.developerTools->analyze(folder, true, m_context.stop);
        } catch (const CancellationError&) {
            // This handler has to stay ahead of the general one, so that a stop ends the scan and
            // is not taken for a folder without old copies.
            throw;
        } catch (const std::exception&) {
            return std::nullopt;  // no old copies offered, no issue
        }
        // Kept with the folder's measurement, which the job has just taken or reused.
        if (entry) {
            // The whole entry is copied, so the stored measurement keeps its other values beside
            // the new analysis. With no fresh entry the result is used once and not kept.
            ScanMetricsCacheEntry updated = *entry;
            updated.oldBuildCopies = analysis;
            m_measurements.newCacheEntries[key] = std::move(updated);
        }
    }
    if (analysis.copies.empty()) return std::nullopt;
    const std::int64_t oldBytes = analysis.oldBytes();
    // The limit is at least 1 byte: even with a minimum of 0, copies that add up to 0 bytes are
    // not offered.
    if (oldBytes < std::max<std::int64_t>(minimumBytes, 1)) return std::nullopt;
    const auto [project, inside] = buildFolderProject(folder);

    // Takes the latest change in any old copy as the candidate's date. A copy without entries
    // counts as the distant past, so it cannot displace a real date.
    std::optional<Date> newest;
    for (const auto& copy : analysis.copies) {
        Date copyNewest = Date::distantPast();
        for (const auto& entry : copy.entries) copyNewest = std::max(copyNewest, entry.modified);
        if (!newest || copyNewest > *newest) newest = copyNewest;
    }

    SharedFormatters& formatters = SharedFormatters::shared();
    ScanCandidate c;
    c.id = Uuid::random();
    c.category = ScanCategory::developer;
    c.displayName = project + " · old build copies";
    c.redactedPath = m_context.redactedPath(folder);
    c.path = PathRules::standardize(folder);
    c.size = oldBytes;
    // Shows at least one item, even when the analysis counts no files.
    c.itemCount = std::max<std::int64_t>(analysis.oldFiles(), 1);
    c.modifiedAt = newest;
    c.safety = SafetyLevel::safe;
    c.recovery = RecoveryMethod::trash;
    c.reason = kOldCopiesReason;
    c.impact = kOldCopiesImpact;
    c.evidence = {scanjob::sizeEvidence(oldBytes),
                  scanjob::recoveryEvidence(RecoveryMethod::trash),
                  {"Tool", "Cargo"},
                  {"Folder", inside},
                  {"Old copies", m_context.services.developerTools->oldCopiesSummary(analysis.copies)},
                  {"Keeps", "The newest build of " + formatters.count(analysis.keptCrates) + " crates"}};
    c.state = CandidateState::available;
    // From the stamp taken before the analysis, so it identifies the folder as it was at the
    // start.
    c.fileSystemIdentity = stamp.identity;
    // The candidate's path is the whole target folder; this rule is what limits it to the old
    // copies inside.
    c.selection = CandidateSelection{CandidateSelection::Rule::oldBuildCopies, analysis.keptCrates, std::nullopt};
    return c;
}

}  // namespace dravik
