/*
 * Does the arithmetic, filtering, ordering and JSON mapping for the compression values. The merge
 * functions fold one partial result into another, and all byte sums run through one saturating
 * helper. An estimate's totals skip unfinished items, while its listings of kinds and items keep
 * them. A review works out its selection afresh from its items and open apps on each call, so
 * nothing cached can go stale. Each stored type has one field table that serves both writing and
 * reading.
 */
#include "compression/CompressionRecords.h"

#include <algorithm>

#include "core/Hashing.h"
#include "core/Saturating.h"
#include "core/TextRules.h"
#include "core/json/FieldTable.h"

namespace dravik {
namespace {

// Clamps instead of wrapping: the largest 64-bit value plus 1 stays the largest value. With mixed
// signs the order of additions can therefore matter once a sum has hit a limit.
void addInto(std::int64_t& into, std::int64_t value) { into = saturatingAdd(into, value); }

// Counts each item it is given, finished or not, so the caller decides what belongs in the list.
// An empty list gives 0.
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
    // The subscript creates a missing reason at 0 before adding. Merging {small: 5, locked: 3}
    // into {small: 10} gives {small: 15, locked: 3}. An entry of 0 bytes in `other` would create
    // one here too.
    for (const auto& [reason, bytes] : other) addInto(into[reason], bytes);
}

// Fields are listed by hand: a count added to the struct but not here would be dropped silently
// whenever items are merged.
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
    // The failure merged first wins, so the order of the calls decides which one is reported:
    // merging "a" and then "b" into an item without one keeps "a".
    if (!firstFailure) firstFailure = other.firstFailure;
    // The three flags only ever go from false to true; one affected part marks the whole folder.
    needsAppManagement = needsAppManagement || other.needsAppManagement;
    outOfSpace = outOfSpace || other.outOfSpace;
    estimatedSizes = estimatedSizes || other.estimatedSizes;
    // Appends without removing duplicates. `other` must not be this same item, because a vector
    // may not insert a range of its own elements.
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
        // Looked up with find because the item is const and the subscript would have to insert. A
        // reason without an entry counts as 0.
        const auto found = item.skippedBytes.find(reason);
        return found == item.skippedBytes.end() ? std::int64_t{0} : found->second;
    });
}

std::int64_t CompressionEstimate::savedBytes(CompressionLocationKind kind) const {
    // Items of other kinds add 0. A kind whose items are all unfinished also totals 0, although
    // kinds() still lists it.
    return sumOfFinished(items, [&](const auto& item) { return item.folder.kind == kind ? item.savedBytes : 0; });
}

std::int64_t CompressionEstimate::compressibleBytes(CompressionLocationKind kind) const {
    return sumOfFinished(items, [&](const auto& item) { return item.folder.kind == kind ? item.compressibleBytes : 0; });
}

std::vector<CompressionLocationKind> CompressionEstimate::kinds(bool bySaving) const {
    std::vector<CompressionLocationKind> out;
    // Walking the enumeration instead of the items yields each kind at most once, in a fixed order
    // whatever the order of the items.
    for (const auto kind : json::allCases<CompressionLocationKind>())
        if (std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.folder.kind == kind; }))
            out.push_back(kind);
    if (bySaving) {
        // The saving of a kind needs a pass over all items, so it is computed once per kind here
        // and not inside the comparison. With applications 5, homebrew 9 and sdks 5 the result is
        // homebrew, applications, sdks; the stable sort keeps the tied pair in order.
        std::vector<std::pair<std::int64_t, CompressionLocationKind>> saved;
        for (const auto kind : out) saved.emplace_back(savedBytes(kind), kind);
        std::stable_sort(saved.begin(), saved.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = saved[i].second;
    }
    return out;
}

// The pointers lead into this object's own vector, so they must not outlive it; calling this on a
// temporary estimate would leave them dangling.
std::vector<const CompressionEstimateItem*> CompressionEstimate::itemPointersOf(CompressionLocationKind kind,
                                                                            bool bySaving) const {
    std::vector<const CompressionEstimateItem*> out;
    // The loop variable has to be a reference: the address of a copy would be invalid after each
    // pass.
    for (const auto& item : items)
        if (item.folder.kind == kind) out.push_back(&item);
    if (bySaving) {
        // Names are composed once per item before sorting. Without composition, an accented letter
        // stored as one code point and the same letter stored as base plus accent would sort
        // apart.
        std::vector<std::pair<std::string, const CompressionEstimateItem*>> keys;  // composed name, item
        keys.reserve(out.size());
        for (const auto* item : out) keys.emplace_back(canonicallyComposed(item->folder.name), item);
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
            // Savings of 9 for "b", 5 for "alpha" and 5 for "Zeta" give b, Zeta, alpha. Unfinished
            // items take part with their partial savings, and items equal in both keys keep list
            // order.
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
    // Matches by path, the identity of a folder, since two folders can share a name. Whether an
    // item is finished plays no part here.
    std::copy_if(items.begin(), items.end(), std::back_inserter(out), [&](const auto& item) {
        return std::none_of(openApps.begin(), openApps.end(),
                            [&](const auto& app) { return app.path == item.folder.path; });
    });
    return out;
}

std::int64_t CompressionReview::savedBytes() const {
    // Builds the copied selection again on each call; a caller that needs several figures may
    // prefer to hold on to included().
    return sumOf(included(), [](const auto& item) { return item.savedBytes; });
}

// Looks at the selection after open apps are removed, so a review whose app folders are all open
// answers false.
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
    // Folders count whether finished or not. Going from 100 to 60 and from 50 to 50 gives 40,
    // while an uncompress from 60 to 100 gives -40.
    for (const auto& folder : folders) addInto(sum, saturatingSubtract(folder.bytesBefore, folder.bytesAfter));
    return sum;
}

// Stored forms.

constexpr auto kCompressionFolderFields = json::fields(
    json::key("path", &CompressionFolder::path),
    json::key("name", &CompressionFolder::name),
    json::key("kind", &CompressionFolder::kind));

// The quoted keys are the stored format. A member can be renamed freely, but changing its key
// would make values already stored unreadable.
void to_json(Json& j, const CompressionFolder& v) { kCompressionFolderFields.write(j, v); }
void from_json(const Json& j, CompressionFolder& v) { kCompressionFolderFields.read(j, v); }

// The skipped bytes need the alternating form: {small: 10, locked: 3} is stored as the sequence
// small, 10, locked, 3, not as an object.
constexpr auto kCompressionEstimateItemFields = json::fields(
    json::key("folder", &CompressionEstimateItem::folder),
    json::key("measuredBytes", &CompressionEstimateItem::measuredBytes),
    json::key("alreadyCompressedBytes", &CompressionEstimateItem::alreadyCompressedBytes),
    json::key("compressibleBytes", &CompressionEstimateItem::compressibleBytes),
    json::key("savedBytes", &CompressionEstimateItem::savedBytes),
    json::key("incompressibleBytes", &CompressionEstimateItem::incompressibleBytes),
    json::key("finished", &CompressionEstimateItem::finished),
    json::alternatingKey("skippedBytes", &CompressionEstimateItem::skippedBytes));

void to_json(Json& j, const CompressionEstimateItem& v) { kCompressionEstimateItemFields.write(j, v); }
void from_json(const Json& j, CompressionEstimateItem& v) { kCompressionEstimateItemFields.read(j, v); }

// Only the finish date may be missing, which lets an estimate without one be stored and read back.
constexpr auto kCompressionEstimateFields = json::fields(
    json::key("startedAt", &CompressionEstimate::startedAt),
    json::optionalKey("finishedAt", &CompressionEstimate::finishedAt),
    json::key("items", &CompressionEstimate::items),
    json::key("activeProjectCount", &CompressionEstimate::activeProjectCount),
    json::key("managedAppCount", &CompressionEstimate::managedAppCount),
    json::key("protectedAppCount", &CompressionEstimate::protectedAppCount),
    json::key("stopped", &CompressionEstimate::stopped));

void to_json(Json& j, const CompressionEstimate& v) { kCompressionEstimateFields.write(j, v); }
void from_json(const Json& j, CompressionEstimate& v) { kCompressionEstimateFields.read(j, v); }

// The kind is plain text here, so a receipt naming a kind that the enumeration lacks can still be
// read.
constexpr auto kCompressionReceiptFolderFields = json::fields(
    json::key("name", &CompressionReceipt::Folder::name),
    json::key("path", &CompressionReceipt::Folder::path),
    json::key("kind", &CompressionReceipt::Folder::kind),
    json::key("changedFiles", &CompressionReceipt::Folder::changedFiles),
    json::key("bytesBefore", &CompressionReceipt::Folder::bytesBefore),
    json::key("bytesAfter", &CompressionReceipt::Folder::bytesAfter),
    json::key("failureCount", &CompressionReceipt::Folder::failureCount),
    json::optionalKey("firstFailure", &CompressionReceipt::Folder::firstFailure),
    json::key("needsAppManagement", &CompressionReceipt::Folder::needsAppManagement),
    json::key("finished", &CompressionReceipt::Folder::finished));

void to_json(Json& j, const CompressionReceipt::Folder& v) { kCompressionReceiptFolderFields.write(j, v); }
void from_json(const Json& j, CompressionReceipt::Folder& v) { kCompressionReceiptFolderFields.read(j, v); }

// The last two keys are optional so that receipts written without them still load. A new field
// needs the same treatment, because a missing required key would make the stored receipts
// unreadable.
constexpr auto kCompressionReceiptFields = json::fields(
    json::key("id", &CompressionReceipt::id),
    json::key("date", &CompressionReceipt::date),
    json::key("action", &CompressionReceipt::action),
    json::key("stopped", &CompressionReceipt::stopped),
    json::key("folders", &CompressionReceipt::folders),
    json::key("openApps", &CompressionReceipt::openApps),
    json::key("outOfSpace", &CompressionReceipt::outOfSpace),
    json::optionalKey("freedBytes", &CompressionReceipt::freedBytes),
    json::optionalKey("sizesEstimated", &CompressionReceipt::sizesEstimated));

void to_json(Json& j, const CompressionReceipt& v) { kCompressionReceiptFields.write(j, v); }
void from_json(const Json& j, CompressionReceipt& v) { kCompressionReceiptFields.read(j, v); }

}  // namespace dravik

// Mixes the same three fields that equality compares, so equal folders hash alike. A field that
// equality ignores must never be added here, or equal folders could land in different buckets.
std::size_t std::hash<dravik::CompressionFolder>::operator()(const dravik::CompressionFolder& folder) const noexcept {
    std::size_t seed = std::hash<std::string>()(folder.path);
    dravik::hashCombine(seed, std::hash<std::string>()(folder.name));
    dravik::hashCombine(seed, static_cast<std::size_t>(folder.kind));
    return seed;
}
