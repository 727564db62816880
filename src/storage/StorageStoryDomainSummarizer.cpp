/*
 * Sorts the bytes of a storage map into domains by path, then fits such sums to a volume's used
 * space. totals walks the given trees through accumulate, which asks domain where a node's own
 * bytes belong. The two reconciling functions take finished sums, shrink them by one common factor
 * when they exceed the used space, and book the rest as unmapped or system.
 */
#include "storage/StorageStoryDomainSummarizer.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/Saturating.h"
#include "core/json/EnumTraits.h"
#include "storage/PathPieces.h"

namespace dravik {
namespace {

using D = StorageDomain;

bool anyName(const PathPieces& p, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return p.names(n); });
}

// The bytes of each domain while summing; absent domains count 0.
using DomainSums = std::map<StorageDomain, std::int64_t>;

// Adds under a node's domain only the bytes its children don't account for. A folder of 100 with
// children of 60 and 30 adds 10 under its own domain; the children add theirs when they are
// popped.
void accumulate(const DiskMapNode& top, DomainSums& sums, const StorageAreaContext& context) {
    // An explicit stack: the depth of a map is not ours to bound.
    std::vector<const DiskMapNode*> stack{&top};
    while (!stack.empty()) {
        const DiskMapNode& node = *stack.back();
        stack.pop_back();
        std::int64_t kidsBytes = 0;
        const std::size_t before = stack.size();
        for (const DiskMapNode& child : node.children) {
            if (child.size < 1) continue;
            kidsBytes = saturatingAdd(kidsBytes, child.size);
            stack.push_back(&child);
        }
        // A stack that has not grown means no child counted, so the node keeps its full size.
        // Children that sum to more than the node give a negative rest, which is not added.
        const std::int64_t own = stack.size() > before ? saturatingSubtract(node.size, kidsBytes) : node.size;
        if (own > 0) {
            std::int64_t& sum = sums[StorageStoryDomainSummarizer::domain(node, context)];
            sum = saturatingAdd(sum, own);
        }
    }
}

// `bytes` × `scale` truncated toward zero, never below 0.
std::int64_t scaledNonNegative(std::int64_t bytes, double scale) {
    return std::max<std::int64_t>(scaledByteCount(bytes, scale), 0);
}

}  // namespace

StorageDomain StorageStoryDomainSummarizer::domain(const DiskMapNode& node, const StorageAreaContext& context) {
    const std::string id = lowercasedPath(node.id);
    if (id == "disk://hidden/other-volumes" || id.starts_with("disk://hidden/volume/")) return D::otherVolumes;
    const PathPieces p(node.path, context);
    if (p.startsWith("disk://")) return D::systemManaged;
    if (p.isOrUnder("/applications")) return D::applications;
    if (p.isOrUnder("/opt") || p.isOrUnder("/usr/local")) return D::developerData;
    if (p.isUnderUsers()) {
        if (p.names("downloads")) return D::downloads;
        if (anyName(p, {"desktop", "documents"})) return D::documents;
        if (anyName(p, {"pictures", "movies", "music"})) return D::media;
        // Must come before the /library/ test below, which matches these paths too and would make
        // them applicationData.
        if (p.contains("/library/developer/")) return D::developerData;
        if (anyName(p, {"developer", "repos", "projects", "node_modules", ".gradle", ".cargo", ".npm"}))
            return D::developerData;
        if (p.contains("/library/")) return D::applicationData;
        return D::otherUserFiles;
    }
    if (p.isOrUnder("/library")) return D::applicationData;
    // /usr/local has already returned developerData above, so /usr here covers the rest of that
    // folder.
    static constexpr std::array<std::string_view, 5> systemFolders{"/system", "/private", "/usr", "/bin", "/sbin"};
    if (std::any_of(systemFolders.begin(), systemFolders.end(), [&](std::string_view f) { return p.isOrUnder(f); }))
        return D::systemManaged;
    return D::other;
}

std::vector<StorageDomainTotal> StorageStoryDomainSummarizer::totals(const std::vector<DiskMapNode>& nodes,
                                                                     const StorageAreaContext& context) {
    DomainSums sums;
    // The given nodes must not contain one another, or the shared bytes would be added twice.
    for (const DiskMapNode& node : nodes)
        if (node.size > 0) accumulate(node, sums, context);
    std::vector<StorageDomainTotal> result;
    for (const StorageDomain domain : json::allCases<StorageDomain>())
        if (const auto it = sums.find(domain); it != sums.end() && it->second > 0) result.push_back({domain, it->second});
    return result;
}

std::vector<StorageDomainTotal> StorageStoryDomainSummarizer::reconciledTotals(
    const std::vector<StorageDomainTotal>& totals, std::int64_t usedBytes) {
    if (usedBytes <= 0) return {};
    std::int64_t mapped = 0;
    for (const StorageDomainTotal& total : totals) mapped = saturatingAdd(mapped, total.bytes);
    // usedBytes is above 0 here, so the division runs only with a larger, nonzero mapped. Used 100
    // against mapped 200 gives 0.5; used 100 against mapped 60 stays at 1.0.
    const double scale =
        usedBytes >= mapped ? 1.0 : static_cast<double>(usedBytes) / static_cast<double>(mapped);
    DomainSums sums;
    std::int64_t sum = 0;
    for (const StorageDomainTotal& total : totals) {
        const std::int64_t scaled = scaledNonNegative(total.bytes, scale);
        sums[total.domain] = saturatingAdd(sums[total.domain], scaled);
        sum = saturatingAdd(sum, scaled);
    }
    // Takes in what truncation cut off as well: three totals of 50 in used 100 scale to 33 each
    // and leave 1. Bytes already booked as unmapped are added to, not replaced.
    sums[D::unmapped] = saturatingAdd(sums[D::unmapped], std::max<std::int64_t>(saturatingSubtract(usedBytes, sum), 0));
    std::vector<StorageDomainTotal> result;
    for (const StorageDomain domain : json::allCases<StorageDomain>())
        if (const auto it = sums.find(domain); it != sums.end() && it->second > 0) result.push_back({domain, it->second});
    return result;
}

std::map<std::string, std::int64_t> StorageStoryDomainSummarizer::reconciledKindTotals(
    const std::map<OverviewStorageKind, std::int64_t>& totals, std::int64_t usedBytes) {
    if (usedBytes <= 0) return {};
    std::int64_t mapped = 0;
    for (const auto& [kind, bytes] : totals) mapped = saturatingAdd(mapped, std::max<std::int64_t>(bytes, 0));
    const double scale =
        usedBytes >= mapped ? 1.0 : static_cast<double>(usedBytes) / static_cast<double>(mapped);
    std::map<OverviewStorageKind, std::int64_t> sums;
    std::int64_t sum = 0;
    for (const auto& [kind, bytes] : totals) {
        const std::int64_t scaled = scaledNonNegative(bytes, scale);
        sums[kind] = saturatingAdd(sums[kind], scaled);
        sum = saturatingAdd(sum, scaled);
    }
    // Creates the entry with 0 if no system total was given; a 0 that stays is left out of the
    // result.
    std::int64_t& system = sums[OverviewStorageKind::system];
    system = saturatingAdd(system, std::max<std::int64_t>(saturatingSubtract(usedBytes, sum), 0));
    std::map<std::string, std::int64_t> result;
    for (const auto& [kind, bytes] : sums)
        if (bytes > 0) result.emplace(std::string(rawValue(kind)), bytes);
    return result;
}

}  // namespace dravik
