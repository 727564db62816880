#pragma once

// The values that compression's discovery, measuring, writer and model
// exchange, and the four that are stored in user defaults. All are plain
// values: copying one copies everything, and none is shared between
// threads while it changes.
//
// Stored values use the platform coder's defaults (json::encodeStandard /
// json::decodeStandard): keys are the field names, dates are seconds since
// 2001, UUIDs upper case, absent optionals left out, and a skipped-bytes map
// an array alternating reason and bytes. Reading is strict: one bad field
// makes the whole value unreadable, a list of records included.
//
// Byte sums saturate at the 64-bit limits: the counts come from stored
// values, and a damaged file must not overflow them.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/EnumTraits.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// The kinds of places that hold compressible folders, in the order every
// list of kinds follows.
enum class CompressionLocationKind { applications, homebrew, toolchains, sdks, editorExtensions, projectDependencies };

// Why a file's bytes were left out of an estimate or a run.
enum class CompressionSkipReason {
    small,            // too small to be worth compressing
    shared,           // more than one hard link, or storage shared with a clone
    notYours,         // owned by another user, or in a folder we may not write
    locked,           // immutable or append-only
    tooLarge,         // too large to be rewritten
    resourceFork,     // carries a classic resource fork
    changed,          // changed while it was being compressed
    recentlyChanged,  // changed in the last few minutes and may still be open
    unreadable,       // could not be read, or is no longer the file that was listed
};

enum class CompressionAction { compress, uncompress };

// What the compression model is doing; read by other pages too.
enum class CompressionPhase { idle, finding, measuring, compressing, uncompressing };

namespace json {
template <>
struct EnumTraits<CompressionLocationKind> {
    static constexpr std::array cases{
        std::pair{CompressionLocationKind::applications, std::string_view("applications")},
        std::pair{CompressionLocationKind::homebrew, std::string_view("homebrew")},
        std::pair{CompressionLocationKind::toolchains, std::string_view("toolchains")},
        std::pair{CompressionLocationKind::sdks, std::string_view("sdks")},
        std::pair{CompressionLocationKind::editorExtensions, std::string_view("editorExtensions")},
        std::pair{CompressionLocationKind::projectDependencies, std::string_view("projectDependencies")},
    };
};
template <>
struct EnumTraits<CompressionSkipReason> {
    static constexpr std::array cases{
        std::pair{CompressionSkipReason::small, std::string_view("small")},
        std::pair{CompressionSkipReason::shared, std::string_view("shared")},
        std::pair{CompressionSkipReason::notYours, std::string_view("notYours")},
        std::pair{CompressionSkipReason::locked, std::string_view("locked")},
        std::pair{CompressionSkipReason::tooLarge, std::string_view("tooLarge")},
        std::pair{CompressionSkipReason::resourceFork, std::string_view("resourceFork")},
        std::pair{CompressionSkipReason::changed, std::string_view("changed")},
        std::pair{CompressionSkipReason::recentlyChanged, std::string_view("recentlyChanged")},
        std::pair{CompressionSkipReason::unreadable, std::string_view("unreadable")},
    };
};
template <>
struct EnumTraits<CompressionAction> {
    static constexpr std::array cases{
        std::pair{CompressionAction::compress, std::string_view("compress")},
        std::pair{CompressionAction::uncompress, std::string_view("uncompress")},
    };
};
}  // namespace json

// Bytes left out, by reason; a reason with no bytes has no entry.
using CompressionSkippedBytes = std::map<CompressionSkipReason, std::int64_t>;

// Adds `other` into `into`, reason by reason.
void addSkippedBytes(CompressionSkippedBytes& into, const CompressionSkippedBytes& other);

// One compressible folder; its path is its identity.
struct CompressionFolder {
    std::string path;  // absolute
    std::string name;  // shown to the person
    CompressionLocationKind kind = CompressionLocationKind::applications;

    const std::string& id() const { return path; }
    bool operator==(const CompressionFolder&) const = default;
};

// The estimate of one folder; allocated bytes throughout. An item that is
// not finished holds partial counts and is left out of every total.
struct CompressionEstimateItem {
    CompressionFolder folder;
    std::int64_t measuredBytes = 0;           // every regular file looked at
    std::int64_t alreadyCompressedBytes = 0;  // files stored compressed already
    std::int64_t compressibleBytes = 0;       // files worth rewriting
    std::int64_t savedBytes = 0;              // what rewriting them would free
    std::int64_t incompressibleBytes = 0;     // files that would barely shrink
    CompressionSkippedBytes skippedBytes;
    bool finished = false;

    const std::string& id() const { return folder.path; }
    // Adds the counts of `other`; `folder` and `finished` stay.
    void add(const CompressionEstimateItem& other);
    bool operator==(const CompressionEstimateItem&) const = default;
};

// The outcome of one folder in a compress or uncompress run; never stored.
struct CompressionRunItem {
    CompressionFolder folder;
    std::int64_t changedFiles = 0;
    std::int64_t bytesBefore = 0;
    std::int64_t bytesAfter = 0;
    CompressionSkippedBytes skippedBytes;
    std::int64_t failureCount = 0;
    std::optional<std::string> firstFailure;
    bool needsAppManagement = false;  // the system refused changes to an app's files
    bool outOfSpace = false;
    std::vector<std::string> keptCopies;  // second versions kept while clearing leftovers
    bool finished = false;
    // Some sizes were estimated: the file system tells a compressed file's
    // size on disk only to a privileged process.
    bool estimatedSizes = false;

    const std::string& id() const { return folder.path; }
    // Adds the counts of `other` and keeps the first failure; `folder` and
    // `finished` stay.
    void add(const CompressionRunItem& other);
    bool operator==(const CompressionRunItem&) const = default;
};

// What discovery found; never stored.
struct CompressionDiscovery {
    std::vector<CompressionFolder> folders;  // in the order they were found
    std::int64_t activeProjectCount = 0;     // dependency folders of projects changed in the last month
    std::int64_t managedAppCount = 0;        // apps from the store, the system or another user
    std::int64_t protectedAppCount = 0;      // apps the system protects from other apps

    bool operator==(const CompressionDiscovery&) const = default;
};

// One estimate over all folders.
struct CompressionEstimate {
    Date startedAt;
    std::optional<Date> finishedAt;  // absent while the estimate runs
    std::vector<CompressionEstimateItem> items;  // in discovery order
    std::int64_t activeProjectCount = 0;
    std::int64_t managedAppCount = 0;
    std::int64_t protectedAppCount = 0;
    bool stopped = false;

    bool operator==(const CompressionEstimate&) const = default;

    // The finished items, in list order: only they count in the totals.
    std::vector<CompressionEstimateItem> counted() const;
    std::int64_t savedBytes() const;
    std::int64_t compressibleBytes() const;
    std::int64_t alreadyCompressedBytes() const;
    std::int64_t incompressibleBytes() const;
    std::int64_t skippedBytes(CompressionSkipReason reason) const;
    std::int64_t savedBytes(CompressionLocationKind kind) const;
    std::int64_t compressibleBytes(CompressionLocationKind kind) const;

    // The kinds of all items (finished or not) in declaration order; by
    // saving, largest first, equal savings keeping that order.
    std::vector<CompressionLocationKind> kinds(bool bySaving) const;
    // The items (finished or not) of one kind in list order; by saving,
    // largest first, equal savings by name in code-point order of the
    // canonically composed names ("Zeta" before "alpha").
    std::vector<CompressionEstimateItem> itemsOf(CompressionLocationKind kind, bool bySaving) const;
    // The same order, pointing into `items` (valid until they change).
    std::vector<const CompressionEstimateItem*> itemPointersOf(CompressionLocationKind kind, bool bySaving) const;
};

// What the person confirms before a compression.
struct CompressionReview {
    Uuid id;  // new for every review
    std::vector<CompressionEstimateItem> items;
    std::vector<CompressionFolder> openApps;  // chosen folders of apps running now
    std::optional<bool> fullDiskAccess;       // absent when unknown

    bool operator==(const CompressionReview&) const = default;

    // The items not among the open apps, in item order.
    std::vector<CompressionEstimateItem> included() const;
    std::int64_t savedBytes() const;
    bool includesApps() const;
};

// The record of one finished run.
struct CompressionReceipt {
    // One folder of a receipt, and the value of the compressed-folder map.
    struct Folder {
        std::string name;
        std::string path;
        std::string kind;  // a location kind's raw value, kept as any text
        std::int64_t changedFiles = 0;
        std::int64_t bytesBefore = 0;
        std::int64_t bytesAfter = 0;
        std::int64_t failureCount = 0;
        std::optional<std::string> firstFailure;
        bool needsAppManagement = false;
        bool finished = false;

        bool operator==(const Folder&) const = default;
    };

    Uuid id;
    Date date;
    CompressionAction action = CompressionAction::compress;
    bool stopped = false;
    std::vector<Folder> folders;        // in the run's order
    std::vector<std::string> openApps;  // names of the apps left out because they ran
    bool outOfSpace = false;
    // Where the file system compresses: how much the volume's free space
    // grew over the run (negative: shrank), measured after committing it;
    // absent where it was not measured, as in older receipts.
    std::optional<std::int64_t> freedBytes;
    // True when the folders' sizes after (or, uncompressing, before) are
    // estimates; absent when they were measured.
    std::optional<bool> sizesEstimated;

    bool operator==(const CompressionReceipt&) const = default;

    // The names of the folders that needed app management, in folder order.
    std::vector<std::string> needsAppManagement() const;
    std::int64_t changedFolders() const;
    // Bytes before minus bytes after, over all folders: negative for an
    // uncompress run.
    std::int64_t savedBytes() const;
};

// Folder path to the folder as compressed, for every folder compression
// changed and that has not been uncompressed again.
using CompressionCompressedFolders = std::map<std::string, CompressionReceipt::Folder>;

// The user-defaults keys of compression.
namespace CompressionDefaultsKey {
inline constexpr std::string_view receipts = "compressionReceipts";                  // JSON list, newest first
inline constexpr std::string_view compressedFolders = "compressionCompressedFolders";  // JSON object by path
inline constexpr std::string_view estimate = "compressionEstimate";                  // JSON of the last estimate
inline constexpr std::string_view inProgress = "compressionInProgress";              // list of folder paths
}  // namespace CompressionDefaultsKey

// How many receipts are kept.
inline constexpr std::size_t kCompressionReceiptLimit = 30;

void to_json(Json& j, const CompressionFolder& v);
void from_json(const Json& j, CompressionFolder& v);
void to_json(Json& j, const CompressionEstimateItem& v);
void from_json(const Json& j, CompressionEstimateItem& v);
void to_json(Json& j, const CompressionEstimate& v);
void from_json(const Json& j, CompressionEstimate& v);
void to_json(Json& j, const CompressionReceipt::Folder& v);
void from_json(const Json& j, CompressionReceipt::Folder& v);
void to_json(Json& j, const CompressionReceipt& v);
void from_json(const Json& j, CompressionReceipt& v);

}  // namespace dravik

template <>
struct std::hash<dravik::CompressionFolder> {
    std::size_t operator()(const dravik::CompressionFolder& folder) const noexcept;
};
