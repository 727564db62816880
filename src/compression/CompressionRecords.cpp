#include "compression/CompressionRecords.h"

#include <algorithm>

#include "core/Hashing.h"
#include "core/Saturating.h"
#include "core/TextRules.h"
#include "core/json/JsonCoding.h"

namespace dravik {
namespace {

void addInto(std::int64_t& into, std::int64_t value) { into = saturatingAdd(into, value); }

template <class Field>
std::int64_t sumOf(const std::vector<CompressionEstimateItem>& items, Field field) {
    std::int64_t sum = 0;
    for (const auto& item : items) addInto(sum, field(item));
    return sum;
}

// The sum over the finished items only, without copying them.
template <class Field>
std::int64_t sumOfFinished(const std::vector<CompressionEstimateItem>& items, Field field) {
    std::int64_t sum = 0;
    for (const auto& item : items)
        if (item.finished) addInto(sum, field(item));
    return sum;
}

}  // namespace

void addSkippedBytes(CompressionSkippedBytes& into, const CompressionSkippedBytes& other) {
    for (const auto& [reason, bytes] : other) addInto(into[reason], bytes);
}

void CompressionEstimateItem::add(const CompressionEstimateItem& other) {
    addInto(measuredBytes, other.measuredBytes);
    addInto(alreadyCompressedBytes, other.alreadyCompressedBytes);
    addInto(compressibleBytes, other.compressibleBytes);
    addInto(savedBytes, other.savedBytes);
    addInto(incompressibleBytes, other.incompressibleBytes);
    addSkippedBytes(skippedBytes, other.skippedBytes);
}

void CompressionRunItem::add(const CompressionRunItem& other) {
    addInto(changedFiles, other.changedFiles);
    addInto(bytesBefore, other.bytesBefore);
    addInto(bytesAfter, other.bytesAfter);
    addInto(failureCount, other.failureCount);
    addSkippedBytes(skippedBytes, other.skippedBytes);
    if (!firstFailure) firstFailure = other.firstFailure;
    needsAppManagement = needsAppManagement || other.needsAppManagement;
    outOfSpace = outOfSpace || other.outOfSpace;
    estimatedSizes = estimatedSizes || other.estimatedSizes;
    keptCopies.insert(keptCopies.end(), other.keptCopies.begin(), other.keptCopies.end());
}

std::vector<CompressionEstimateItem> CompressionEstimate::counted() const {
    std::vector<CompressionEstimateItem> out;
    std::copy_if(items.begin(), items.end(), std::back_inserter(out), [](const auto& item) { return item.finished; });
    return out;
}

std::int64_t CompressionEstimate::savedBytes() const {
    return sumOfFinished(items, [](const auto& item) { return item.savedBytes; });
}

std::int64_t CompressionEstimate::compressibleBytes() const {
    return sumOfFinished(items, [](const auto& item) { return item.compressibleBytes; });
}

std::int64_t CompressionEstimate::alreadyCompressedBytes() const {
    return sumOfFinished(items, [](const auto& item) { return item.alreadyCompressedBytes; });
}

std::int64_t CompressionEstimate::incompressibleBytes() const {
    return sumOfFinished(items, [](const auto& item) { return item.incompressibleBytes; });
}

std::int64_t CompressionEstimate::skippedBytes(CompressionSkipReason reason) const {
    return sumOfFinished(items, [&](const auto& item) {
        const auto found = item.skippedBytes.find(reason);
        return found == item.skippedBytes.end() ? std::int64_t{0} : found->second;
    });
}

std::int64_t CompressionEstimate::savedBytes(CompressionLocationKind kind) const {
    return sumOfFinished(items, [&](const auto& item) { return item.folder.kind == kind ? item.savedBytes : 0; });
}

std::int64_t CompressionEstimate::compressibleBytes(CompressionLocationKind kind) const {
    return sumOfFinished(items, [&](const auto& item) { return item.folder.kind == kind ? item.compressibleBytes : 0; });
}

std::vector<CompressionLocationKind> CompressionEstimate::kinds(bool bySaving) const {
    std::vector<CompressionLocationKind> out;
    for (const auto kind : json::allCases<CompressionLocationKind>())
        if (std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.folder.kind == kind; }))
            out.push_back(kind);
    if (bySaving) {
        std::vector<std::pair<std::int64_t, CompressionLocationKind>> saved;
        for (const auto kind : out) saved.emplace_back(savedBytes(kind), kind);
        std::stable_sort(saved.begin(), saved.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = saved[i].second;
    }
    return out;
}

std::vector<const CompressionEstimateItem*> CompressionEstimate::itemPointersOf(CompressionLocationKind kind,
                                                                            bool bySaving) const {
    std::vector<const CompressionEstimateItem*> out;
    for (const auto& item : items)
        if (item.folder.kind == kind) out.push_back(&item);
    if (bySaving) {
        std::vector<std::pair<std::string, const CompressionEstimateItem*>> keys;  // composed name, item
        keys.reserve(out.size());
        for (const auto* item : out) keys.emplace_back(canonicallyComposed(item->folder.name), item);
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
            if (a.second->savedBytes != b.second->savedBytes) return a.second->savedBytes > b.second->savedBytes;
            return a.first < b.first;  // UTF-8 byte order is code-point order
        });
        for (std::size_t i = 0; i < keys.size(); ++i) out[i] = keys[i].second;
    }
    return out;
}

std::vector<CompressionEstimateItem> CompressionEstimate::itemsOf(CompressionLocationKind kind, bool bySaving) const {
    std::vector<CompressionEstimateItem> out;
    for (const auto* item : itemPointersOf(kind, bySaving)) out.push_back(*item);
    return out;
}

std::vector<CompressionEstimateItem> CompressionReview::included() const {
    std::vector<CompressionEstimateItem> out;
    std::copy_if(items.begin(), items.end(), std::back_inserter(out), [&](const auto& item) {
        return std::none_of(openApps.begin(), openApps.end(),
                            [&](const auto& app) { return app.path == item.folder.path; });
    });
    return out;
}

std::int64_t CompressionReview::savedBytes() const {
    return sumOf(included(), [](const auto& item) { return item.savedBytes; });
}

bool CompressionReview::includesApps() const {
    const auto chosen = included();
    return std::any_of(chosen.begin(), chosen.end(),
                       [](const auto& item) { return item.folder.kind == CompressionLocationKind::applications; });
}

std::vector<std::string> CompressionReceipt::needsAppManagement() const {
    std::vector<std::string> out;
    for (const auto& folder : folders)
        if (folder.needsAppManagement) out.push_back(folder.name);
    return out;
}

std::int64_t CompressionReceipt::changedFolders() const {
    return std::count_if(folders.begin(), folders.end(), [](const auto& folder) { return folder.changedFiles > 0; });
}

std::int64_t CompressionReceipt::savedBytes() const {
    std::int64_t sum = 0;
    for (const auto& folder : folders) addInto(sum, saturatingSubtract(folder.bytesBefore, folder.bytesAfter));
    return sum;
}

// Stored forms.

void to_json(Json& j, const CompressionFolder& v) {
    json::ObjectWriter(j).put("path", v.path).put("name", v.name).put("kind", v.kind);
}

void from_json(const Json& j, CompressionFolder& v) {
    json::ObjectReader r(j);
    r.required("path", v.path);
    r.required("name", v.name);
    r.required("kind", v.kind);
}

void to_json(Json& j, const CompressionEstimateItem& v) {
    json::ObjectWriter(j)
        .put("folder", v.folder)
        .put("measuredBytes", v.measuredBytes)
        .put("alreadyCompressedBytes", v.alreadyCompressedBytes)
        .put("compressibleBytes", v.compressibleBytes)
        .put("savedBytes", v.savedBytes)
        .put("incompressibleBytes", v.incompressibleBytes)
        .put("finished", v.finished);
    j["skippedBytes"] = json::encodeAlternating(v.skippedBytes);
}

void from_json(const Json& j, CompressionEstimateItem& v) {
    json::ObjectReader r(j);
    r.required("folder", v.folder);
    r.required("measuredBytes", v.measuredBytes);
    r.required("alreadyCompressedBytes", v.alreadyCompressedBytes);
    r.required("compressibleBytes", v.compressibleBytes);
    r.required("savedBytes", v.savedBytes);
    r.required("incompressibleBytes", v.incompressibleBytes);
    r.required("finished", v.finished);
    const Json* skipped = r.find("skippedBytes");
    if (!skipped) throw json::DecodeError("missing required key").within("skippedBytes");
    try {
        json::decodeAlternating(*skipped, v.skippedBytes);
    } catch (const json::DecodeError& e) {
        throw e.within("skippedBytes");
    }
}

void to_json(Json& j, const CompressionEstimate& v) {
    json::ObjectWriter(j)
        .put("startedAt", v.startedAt)
        .put("finishedAt", v.finishedAt)
        .put("items", v.items)
        .put("activeProjectCount", v.activeProjectCount)
        .put("managedAppCount", v.managedAppCount)
        .put("protectedAppCount", v.protectedAppCount)
        .put("stopped", v.stopped);
}

void from_json(const Json& j, CompressionEstimate& v) {
    json::ObjectReader r(j);
    r.required("startedAt", v.startedAt);
    r.optional("finishedAt", v.finishedAt);
    r.required("items", v.items);
    r.required("activeProjectCount", v.activeProjectCount);
    r.required("managedAppCount", v.managedAppCount);
    r.required("protectedAppCount", v.protectedAppCount);
    r.required("stopped", v.stopped);
}

void to_json(Json& j, const CompressionReceipt::Folder& v) {
    json::ObjectWriter(j)
        .put("name", v.name)
        .put("path", v.path)
        .put("kind", v.kind)
        .put("changedFiles", v.changedFiles)
        .put("bytesBefore", v.bytesBefore)
        .put("bytesAfter", v.bytesAfter)
        .put("failureCount", v.failureCount)
        .put("firstFailure", v.firstFailure)
        .put("needsAppManagement", v.needsAppManagement)
        .put("finished", v.finished);
}

void from_json(const Json& j, CompressionReceipt::Folder& v) {
    json::ObjectReader r(j);
    r.required("name", v.name);
    r.required("path", v.path);
    r.required("kind", v.kind);
    r.required("changedFiles", v.changedFiles);
    r.required("bytesBefore", v.bytesBefore);
    r.required("bytesAfter", v.bytesAfter);
    r.required("failureCount", v.failureCount);
    r.optional("firstFailure", v.firstFailure);
    r.required("needsAppManagement", v.needsAppManagement);
    r.required("finished", v.finished);
}

void to_json(Json& j, const CompressionReceipt& v) {
    json::ObjectWriter(j)
        .put("id", v.id)
        .put("date", v.date)
        .put("action", v.action)
        .put("stopped", v.stopped)
        .put("folders", v.folders)
        .put("openApps", v.openApps)
        .put("outOfSpace", v.outOfSpace)
        .put("freedBytes", v.freedBytes)
        .put("sizesEstimated", v.sizesEstimated);
}

void from_json(const Json& j, CompressionReceipt& v) {
    json::ObjectReader r(j);
    r.required("id", v.id);
    r.required("date", v.date);
    r.required("action", v.action);
    r.required("stopped", v.stopped);
    r.required("folders", v.folders);
    r.required("openApps", v.openApps);
    r.required("outOfSpace", v.outOfSpace);
    r.optional("freedBytes", v.freedBytes);
    r.optional("sizesEstimated", v.sizesEstimated);
}

}  // namespace dravik

std::size_t std::hash<dravik::CompressionFolder>::operator()(const dravik::CompressionFolder& folder) const noexcept {
    std::size_t seed = std::hash<std::string>()(folder.path);
    dravik::hashCombine(seed, std::hash<std::string>()(folder.name));
    dravik::hashCombine(seed, static_cast<std::size_t>(folder.kind));
    return seed;
}
