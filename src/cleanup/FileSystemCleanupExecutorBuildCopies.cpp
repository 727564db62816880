// Moving the reviewed old build copies of a Cargo target folder.
#include <map>
#include <set>

#include "cleanup/FileSystemCleanupExecutor.h"
#include "core/BuildFolderProject.h"
#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/SharedFormatters.h"
#include "core/TessikError.h"
#include "devtools/BuildCopyMover.h"
#include "devtools/CargoBuildFolder.h"
#include "devtools/CargoBuildLock.h"

namespace dravik {
namespace {

// These sentences reach the user as the reason of a refused item.
constexpr const char* kNothingListed = "The review didn't list these copies. Review them again.";
constexpr const char* kOtherFolder = "This build folder isn't the one that was reviewed. Scan again before cleaning it.";
constexpr const char* kBusy = "Cargo is building in this folder right now. Try again when it finishes. Nothing was moved.";
constexpr const char* kRebuilt =
    "Cargo has built here since the review, so none of these copies are old any more. Nothing was moved.";
constexpr const char* kNoneMoved = "None of these copies could be moved. Nothing was moved.";
constexpr const char* kNotConfirmed =
    "macOS did not confirm the move to Trash. The old copies may be in Trash in a folder named ";
constexpr const char* kSomeStayed = " of the listed copies stayed, because Cargo built in this folder since the review.";

// Still exactly as reviewed: same key, same entries in the same order with
// the same paths, identities and dates (sizes may differ).
bool unchangedSinceReview(const BuildCopy& listed, const BuildCopy& fresh) {
    if (listed.entries.size() != fresh.entries.size()) return false;
    // Copies are compared position by position, so the same entries in another order count as
    // changed.
    for (std::size_t i = 0; i < listed.entries.size(); ++i) {
        const auto& a = listed.entries[i];
        const auto& b = fresh.entries[i];
        if (a.path != b.path || a.identity != b.identity || a.modified != b.modified) return false;
    }
    return true;
}

}  // namespace

// Works in stages: check the folder, take Cargo's locks, analyse again, keep only the listed
// copies that are unchanged, gather them in one carrier folder, and send that carrier to the Trash
// as a single item. The receipt row therefore describes the carrier, not the separate copies.
// Failures leave by exception.
FileSystemCleanupExecutor::OldCopiesMove FileSystemCleanupExecutor::moveOldCopies(const CleanupPlanItem& item,
                                                                                  const CandidateSelection& selection,
                                                                                  const std::string& url,
                                                                                  const CleanupPlan& plan,
                                                                                  const std::stop_token& stop) {
    // A selection without a copy list and one with an empty list are refused alike.
    const std::vector<BuildCopy> listed = selection.copies.value_or(std::vector<BuildCopy>{});
    if (listed.empty()) throw TessikError::unavailable(kNothingListed);
    requireAdmitted(item, url);
    validateExternalPlan(plan);

    // The root's device number is the reference: both the walk to the build folder and the
    // measurement of the carrier are held to it.
    const PathEntry root = pathEntry(m_root);
    if (!root.isDirectory() || root.isSymbolicLink()) throw TessikError::unsafePath();
    const RecoveryVolumeContext context{m_root, std::nullopt, std::nullopt};
    const PathEntry folder = validatedEntry(url, context, root.deviceID);
    // An item without a recorded identity is refused too, since nothing would prove that the
    // folder at this path is the reviewed one.
    if (!folder.isDirectory() || !item.fileSystemIdentity || folder.identity() != *item.fileSystemIdentity)
        throw TessikError::unavailable(kOtherFolder);

    // Cargo's own locks, held until this function returns (the locks let go
    // of their descriptors when `held` goes away).
    std::set<std::string> profiles;
    // The set folds repeated profiles: three copies from debug and one from release ask for two
    // locks.
    for (const auto& copy : listed) profiles.insert(copy.profile);
    CargoBuildLock::Held held = CargoBuildLock::hold(profiles, url);

    // Has to come after the locks and before the analysis, so that copies left in a carrier by an
    // earlier run are back in place when the folder is read.
    BuildCopyMover::returnLeftovers(url);
    const CargoBuildFolder::Analysis fresh = CargoBuildFolder::analyze(url, false, stop);
    std::map<std::string, const BuildCopy*> byKey;
    // The map points into fresh.copies, so fresh must outlive it and stay unmodified. If a key
    // occurs twice, emplace keeps the first copy.
    for (const auto& copy : fresh.copies) byKey.emplace(copy.key, &copy);

    std::vector<BuildCopy> accepted;
    for (const auto& copy : listed) {
        // A profile whose lock Cargo holds is skipped by itself; copies of the other profiles can
        // still move.
        if (held.busy.count(copy.profile)) continue;
        auto found = byKey.find(copy.key);
        if (found != byKey.end() && unchangedSinceReview(copy, *found->second)) accepted.push_back(copy);
    }
    // One busy profile is enough to give the busy reason, even when other copies were turned down
    // because they changed.
    if (accepted.empty()) throw TessikError::unavailable(held.busy.empty() ? kRebuilt : kBusy);

    const std::string carrier = BuildCopyMover::makeCarrier(url, buildFolderProject(url).project);
    const BuildCopyMover::Staged staged = BuildCopyMover::stage(accepted, url, carrier);
    // A hard link already counted elsewhere moves with 0 bytes: whether
    // anything moved is told by the entry count.
    if (staged.entriesMoved == 0) {
        // The carrier is merged back before the refusal, so that it doesn't stay behind in the
        // build folder.
        BuildCopyMover::mergeBack(carrier, url);
        throw TessikError::unavailable(kNoneMoved);
    }

    FileMetrics measured;
    std::optional<std::pair<std::string, PathEntry>> landed;
    try {
        // Measured before the move, because the identity taken here is what recognises the carrier
        // at its new place in the Trash.
        measured = FileInspection::metrics(carrier, false, root.deviceID);
        landed = trashAndLocate(carrier);
    } catch (...) {
        // A throw from the measurement or from the move first brings the copies back, then passes
        // on the original error.
        BuildCopyMover::mergeBack(carrier, url);
        throw;
    }
    // Not merged back here: the carrier may be in the Trash already, and a
    // carrier still in the folder is merged back by the next run.
    if (!landed || landed->second.identity() != measured.identity)
        throw TessikError::unavailable(kNotConfirmed + std::string(PathRules::lastComponent(carrier)) + ".");

    OldCopiesMove result;
    RecoveryItem& row = result.recovered;
    row.id = Uuid::random();
    row.displayName = item.displayName;
    // The original path is the carrier's, a folder made for this move; mergesInto names the build
    // folder that a restore has to merge it back into.
    row.originalPath = carrier;
    row.recoveryPath = landed->first;
    row.size = measured.allocatedSize;
    row.itemCount = measured.itemCount;
    row.fileSystemIdentity = landed->second.identity();
    row.trashArrivalTime = arrivalTime(landed->first);
    row.mergesInto = url;
    row.contentsSummary = CargoBuildFolder::summary(staged.copies);
    // With 5 copies listed and 3 staged, the note counts 2. That covers copies skipped as busy,
    // copies that changed and copies that staging left out.
    if (staged.copies.size() < listed.size())
        result.note = SharedFormatters::shared().count(static_cast<std::int64_t>(listed.size() - staged.copies.size())) +
                      kSomeStayed;
    return result;
}

}  // namespace dravik
