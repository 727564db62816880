/*
 * Carries an item from folder listing to finished candidate: list the entries, measure each one,
 * build the record, then sort and cut the list. Failures to list or measure become issues in the
 * caller's vector, so a loop over many items can go on. Cancellation is rethrown instead. The
 * context is only read; measuring updates the job's own `measurements`.
 */
#include "core/ScanCategoryJobSupport.h"

#include <algorithm>
#include <cerrno>

#include "core/FileInspection.h"
#include "core/PathRules.h"
#include "core/SharedFormatters.h"
#include "platform/Cancellation.h"
#include "platform/FileSystem.h"

namespace dravik::scanjob {

void sortBySize(std::vector<ScanCandidate>& candidates) {
    // The comparison must stay a strict ">", because the sort requires that equal elements compare
    // false both ways.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ScanCandidate& a, const ScanCandidate& b) { return a.size > b.size; });
}

// Keeps the front of the list, so callers sort first. Without the size test, `resize` would pad a
// short list with blank candidates.
void keepFirst(std::vector<ScanCandidate>& candidates, std::size_t count) {
    if (candidates.size() > count) candidates.resize(count);
}

bool isFolder(const std::string& path) { return FileInspection::isRealFolder(path); }

std::vector<ListedEntry> visibleEntries(const ScanJobContext& context, const std::string& folder,
                                        std::vector<ScanIssue>& issues) {
    int error = 0;
    auto listed = listDirectoryContents(folder, &error);
    if (!listed) {
        // EIO stands in when the listing failed without giving an error number, since 0 would
        // describe success.
        context.appendReadIssue(folder, ScanJobContext::ReadError::posix(error ? error : EIO), issues);
        return {};
    }
    // The test for an empty name protects `front()`, which is undefined on an empty string.
    std::erase_if(*listed, [](const ListedEntry& e) { return !e.name.empty() && e.name.front() == '.'; });
    return std::move(*listed);
}

std::optional<FileMetrics> measured(const ScanJobContext& context, ScanJobMeasurements& measurements,
                                    const std::string& path, std::vector<ScanIssue>& issues) {
    try {
        return measurements.cachedMetrics(path, context);
    } catch (const CancellationError&) {
        // Passed on unchanged, so that a stop ends the whole category rather than counting as one
        // item's read failure.
        throw;
    } catch (const std::exception& error) {
        context.appendReadIssue(path, error, issues);
        return std::nullopt;
    }
}

std::string sizeText(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }
CandidateEvidence sizeEvidence(std::int64_t bytes) { return {std::string(kSizeLabel), sizeText(bytes)}; }
CandidateEvidence recoveryEvidence(RecoveryMethod recovery) {
    return {std::string(kRecoveryLabel), std::string(recoveryMethodTitle(recovery))};
}

ScanCandidate measuredCandidate(const ScanJobContext& context, const std::string& path, ScanCategory category,
                                const FileMetrics& metrics, SafetyLevel safety, RecoveryMethod recovery,
                                std::string reason, std::string impact, std::vector<CandidateEvidence> evidence) {
    // The name, the redacted path and the stored path all come from this one form, so they cannot
    // disagree about the same item.
    const std::string standardized = PathRules::standardize(path);
    ScanCandidate c;
    c.id = Uuid::random();
    c.category = category;
    c.displayName = std::string(PathRules::lastComponent(standardized));
    c.redactedPath = context.redactedPath(standardized);
    c.path = standardized;
    c.size = metrics.allocatedSize;
    c.itemCount = std::max<std::int64_t>(metrics.itemCount, 1);
    c.modifiedAt = metrics.newestModificationDate;
    c.safety = safety;
    c.recovery = recovery;
    c.reason = std::move(reason);
    c.impact = std::move(impact);
    c.evidence = std::move(evidence);
    c.state = CandidateState::available;
    c.fileSystemIdentity = metrics.identity;
    return c;
}

}  // namespace dravik::scanjob
