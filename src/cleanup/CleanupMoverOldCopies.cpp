// Moving the reviewed old build copies of a Cargo target folder.
#include <map>
#include <set>

#include "cleanup/CleanupMessages.h"
#include "cleanup/CleanupMover.h"
#include "core/BuildFolderProject.h"
#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/TessikError.h"
#include "devtools/BuildCopyMover.h"
#include "devtools/CargoBuildFolder.h"
#include "devtools/CargoBuildLock.h"

namespace dravik {
namespace {

using namespace CleanupMessages;

// Still exactly as reviewed: same key, same entries in the same order with
// the same paths, identities and dates (sizes may differ).
bool unchangedSinceReview(const BuildCopy& listed, const BuildCopy& fresh) {
    if (listed.entries.size() != fresh.entries.size()) return false;
    for (std::size_t i = 0; i < listed.entries.size(); ++i) {
        const auto& a = listed.entries[i];
        const auto& b = fresh.entries[i];
        if (a.path != b.path || a.identity != b.identity || a.modified != b.modified) return false;
    }
    return true;
}

}  // namespace

CleanupMover::OldCopiesMove CleanupMover::moveOldCopies(const CleanupPlanItem& item,
                                                        const CandidateSelection& selection, const std::string& url,
                                                        const CleanupPlan& plan, const std::stop_token& stop,
                                                        PendingTrashMove& pending, const Ahead& ahead) {
    const std::vector<BuildCopy> listed = selection.copies.value_or(std::vector<BuildCopy>{});
    if (listed.empty()) throw TessikError::unavailable(kCopiesNotListed);
    requireAdmitted(item, url);
    m_checks.validateExternalPlan(plan);

    const PathEntry root = m_checks.rootEntry(std::nullopt);
    const RecoveryVolumeContext context{m_checks.root(), std::nullopt, std::nullopt};
    const PathEntry folder = m_checks.validatedEntry(url, context, root.deviceID);
    if (!folder.isDirectory() || !item.fileSystemIdentity || folder.identity() != *item.fileSystemIdentity)
        throw TessikError::unavailable(kOtherBuildFolder);

    // Cargo's own locks, held until this function returns (the locks let go
    // of their descriptors when `held` goes away).
    std::set<std::string> profiles;
    for (const auto& copy : listed) profiles.insert(copy.profile);
    CargoBuildLock::Held held = CargoBuildLock::hold(profiles, url);

    BuildCopyMover::returnLeftovers(url);
    const CargoBuildFolder::Analysis fresh = CargoBuildFolder::analyze(url, /*measuring=*/false, stop);
    std::map<std::string, const BuildCopy*> byKey;
    for (const auto& copy : fresh.copies) byKey.emplace(copy.key, &copy);

    std::vector<BuildCopy> accepted;
    for (const auto& copy : listed) {
        if (held.busy.count(copy.profile)) continue;
        auto found = byKey.find(copy.key);
        if (found != byKey.end() && unchangedSinceReview(copy, *found->second)) accepted.push_back(copy);
    }
    if (accepted.empty()) throw TessikError::unavailable(held.busy.empty() ? kCargoRebuilt : kCargoBusyNothingMoved);

    // The journal names the folder before anything is gathered out of it,
    // then the carrier: a run cut off in between is put back at the next start.
    pending.row.mergesInto = url;
    if (ahead) ahead(pending);
    const std::string carrier = BuildCopyMover::makeCarrier(url, buildFolderProject(url).project);
    pending.row.originalPath = carrier;
    try {
        if (ahead) ahead(pending);
    } catch (...) {
        // Whatever the journal's failure, the empty carrier goes before it is reported.
        BuildCopyMover::mergeBack(carrier, url);
        throw;
    }
    const BuildCopyMover::Staged staged = BuildCopyMover::stage(accepted, url, carrier);
    // A hard link already counted elsewhere moves with 0 bytes: whether
    // anything moved is told by the entry count.
    if (staged.entriesMoved == 0) {
        BuildCopyMover::mergeBack(carrier, url);
        throw TessikError::unavailable(kNoCopyMoved);
    }

    FileMetrics measured;
    std::optional<Landing> landed;
    try {
        measured = FileInspection::metrics(carrier, FileInspection::PackageContents::measured, root.deviceID);
        pending.row.size = measured.allocatedSize;
        pending.row.itemCount = measured.itemCount;
        pending.row.fileSystemIdentity = measured.identity;
        pending.row.contentsSummary = CargoBuildFolder::summary(staged.copies);
        landed = trashAndLocate(carrier, pending, ahead);
    } catch (...) {
        // Whatever failed is the item's reason; the copies go back first.
        BuildCopyMover::mergeBack(carrier, url);
        throw;
    }
    // Not merged back here: the carrier may be in the Trash already, and a
    // carrier still in the folder is merged back by the next run.
    if (!landed || landed->entry.identity() != measured.identity)
        throw TessikError::unavailable(copiesMoveNotConfirmed(PathRules::lastComponent(carrier)));

    OldCopiesMove result;
    result.recovered = recoveryRow(item.displayName, carrier, *landed, measured.allocatedSize, measured.itemCount);
    result.recovered.id = pending.row.id;
    result.recovered.mergesInto = url;
    result.recovered.contentsSummary = CargoBuildFolder::summary(staged.copies);
    if (staged.copies.size() < listed.size())
        result.note = someCopiesStayed(static_cast<std::int64_t>(listed.size() - staged.copies.size()));
    return result;
}

}  // namespace dravik
