/*
 * Builds the names of working copies and decides what happens to one that was left behind. The
 * name carries all the state: workingName lays out token, hash and name prefix, and clearAt cuts
 * the same fields back out by position, so the two must change together. clearAt then goes from
 * cheap tests to costly ones: type and age, name shape, marker, and last a byte comparison with
 * the file the name points to. Only a matching marker or a complete comparison leads to deletion;
 * a copy that passes neither goes to keepAt, whose exclusive rename cannot replace an existing
 * file.
 */
#include "compression/CompressionLeftovers.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/TextRules.h"
#include "diskmap/NativeBulkDirectoryReader.h"
#include "platform/Sha256.h"

namespace dravik::CompressionLeftovers {
namespace {

// Upper bound of each of the two buffers sameData allocates, so comparing large files takes at
// most 2 MiB.
constexpr std::size_t kCompareBlock = 1048576;  // 1 MiB
constexpr std::size_t kMarkerLimit = 64;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The end of the longest start of `valid` (well-formed UTF-8) made of whole
// grapheme clusters and at most `limit` bytes; `limit` itself when all of
// it fits. Bytes are ICU's native indexes for UTF-8 text.
std::size_t clusterCut(std::string_view valid, std::size_t limit) {
    if (valid.size() <= limit) return valid.size();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* text = utext_openUTF8(nullptr, valid.data(), static_cast<int64_t>(valid.size()), &status);
    if (U_FAILURE(status) || !breaks) {
        if (text) utext_close(text);
        return 0;  // no cluster is known to be whole
    }
    // The iterator takes a shallow clone of the UText, which is why `text` can be closed while
    // `breaks` still exists. Both read the bytes of `valid` in place, so those must stay unchanged
    // until the loop ends.
    breaks->setText(text, status);
    std::size_t cut = 0;
    // `cut` trails one boundary behind `next` and so ends on the last boundary within the limit.
    // With limit 200, 199 ASCII letters followed by a two-byte "é" give boundaries 199 and 201,
    // and the answer is 199.
    for (int32_t next = breaks->following(0); next != icu::BreakIterator::DONE && U_SUCCESS(status);
         next = breaks->next()) {
        if (static_cast<std::size_t>(next) > limit) break;
        cut = static_cast<std::size_t>(next);
    }
    utext_close(text);
    return cut;
}

// The collected name part of a working name: whole characters while they
// fit in 200 bytes, stopping at the first that does not.
std::string namePrefix(std::string_view name) {
    if (name.size() <= kNamePrefixBytes) return std::string(name);
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < name.size()) {
        // A run of well-formed UTF-8 is cut at cluster boundaries; a byte
        // outside any is one character on its own, and a cluster never
        // spans one.
        std::size_t end = i;
        while (end < name.size()) {
            UChar32 c = 0;
            int32_t at = static_cast<int32_t>(end);
            U8_NEXT(reinterpret_cast<const uint8_t*>(name.data()), at, static_cast<int32_t>(name.size()), c);
            // U8_NEXT moves `at` past an ill-formed byte too, but `end` is not updated then, so
            // the run stops just before that byte and the next round of the outer loop handles it
            // alone.
            if (c < 0) break;
            end = static_cast<std::size_t>(at);
        }
        if (end > i) {
            const std::size_t taken = clusterCut(name.substr(i, end - i), kNamePrefixBytes - used);
            used += taken;
            // A cluster did not fit. Stopping here, even if shorter text follows, keeps the result
            // a true start of the name, which realName depends on when it matches with
            // starts_with.
            if (taken < end - i) break;
            i = end;
            continue;
        }
        if (used + 1 > kNamePrefixBytes) break;
        ++used;
        ++i;
    }
    return std::string(name.substr(0, used));
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The token must have exactly kTokenLength characters, since clearAt finds the later fields by
// offset. The longest result is 17 + 16 + 1 + 8 + 1 + 200 = 243 bytes, within the 255 that common
// file systems allow for a name.
std::string workingName(std::string_view token, std::string_view name) {
    std::string out(kWorkingPrefix);
    out.append(token).append("-").append(hash(name)).append("-").append(namePrefix(name));
    return out;
}

// Composing first makes both spellings of "é", one code point or "e" plus a combining accent, hash
// alike, so a name still matches if a listing returns it in the other form.
std::string hash(std::string_view name) {
    const auto digest = isValidUTF8(name) ? Sha256::of(canonicallyComposed(name)) : Sha256::of(name);
    return Sha256::hex(digest).substr(0, kHashLength);
}

bool isMarked(const std::string& path, std::string_view token, const CompressedFileStore& store) {
    int error = 0;
    const auto marker = store.attributeNoFollow(path, kMarker, kMarkerLimit, &error);
    return marker && !marker->empty() && repairedUTF8(*marker) == token;
}

namespace {

// Whether two open files are regular and hold the same data, with the same
// size, mode, owner and group.
bool sameData(CompressedFileStore::File& a, CompressedFileStore::File& b) {
    int error = 0;
    const auto sa = a.status(&error);
    const auto sb = b.status(&error);
    if (!sa || !sb || sa->type != FileType::regular || sb->type != FileType::regular) return false;
    // Metadata counts as content here: a leftover with equal bytes but another mode or owner is
    // not a duplicate, so clearAt keeps it instead of deleting it.
    if (sa->size != sb->size || sa->rawMode != sb->rawMode || sa->owner != sb->owner || sa->group != sb->group)
        return false;
    if (sa->size == 0) return true;
    const std::size_t block = static_cast<std::size_t>(std::min<std::int64_t>(sa->size, kCompareBlock));
    std::unique_ptr<char[]> left(new char[block]);
    std::unique_ptr<char[]> right(new char[block]);
    // The last block is shortened to what remains: 2,500,000 bytes are compared as 1,048,576,
    // 1,048,576 and 402,848.
    for (std::int64_t offset = 0; offset < sa->size; offset += static_cast<std::int64_t>(block)) {
        const auto length = static_cast<long>(std::min<std::int64_t>(static_cast<std::int64_t>(block), sa->size - offset));
        // A failed or short read counts as a difference. Callers delete on true, so anything not
        // fully read and compared must answer false.
        if (a.read(left.get(), static_cast<std::size_t>(length), offset, &error) != length) return false;
        if (b.read(right.get(), static_cast<std::size_t>(length), offset, &error) != length) return false;
        if (std::memcmp(left.get(), right.get(), static_cast<std::size_t>(length)) != 0) return false;
    }
    return true;
}

// holdSameData for two entries of one open folder.
bool holdSameDataAt(const DirectoryHandle& folder, std::string_view first, std::string_view second,
                    const CompressedFileStore& store) {
    int error = 0;
    auto a = store.openForReadingAt(folder, first, &error);
    if (!a) return false;
    auto b = store.openForReadingAt(folder, second, &error);
    return b && sameData(*a, *b);
}

// isMarked for an entry of an open folder, through the opened entry.
bool isMarkedAt(const DirectoryHandle& folder, std::string_view name, std::string_view token,
                const CompressedFileStore& store) {
    int error = 0;
    auto file = store.openForReadingAt(folder, name, &error);
    if (!file) return false;
    // The size is asked first so that an oversized attribute is never loaded; the check is
    // repeated on the value read, which may have changed between the two calls.
    const auto size = file->attributeSize(kMarker, &error);
    if (!size || *size == 0 || *size > kMarkerLimit) return false;
    const auto marker = file->attribute(kMarker, &error);
    return marker && !marker->empty() && marker->size() <= kMarkerLimit && repairedUTF8(*marker) == token;
}

// The names of the regular files of `folder`, other than working copies.
std::vector<std::string> plainFileNames(const std::string& folder, const CompressedFileStore& store) {
    NativeBulkDirectoryReader reader(store.directories());
    std::vector<std::string> names;
    reader.enumerateEntries(folder, [&](const NativeDirectoryEntry& entry) {
        // Skipping working copies also keeps clearAt from comparing a leftover with itself, which
        // would always match and delete the only copy.
        if (entry.objectType == DirectoryObjectType::regular && !entry.fileName().starts_with(kWorkingPrefix))
            names.push_back(entry.fileName());
        return true;
    });
    return names;
}

}  // namespace

bool holdSameData(const std::string& first, const std::string& second, const CompressedFileStore& store) {
    int error = 0;
    auto a = store.openForReading(first, &error);
    if (!a) return false;
    auto b = store.openForReading(second, &error);
    return b && sameData(*a, *b);
}

bool matchesAFileBeside(const std::string& path, std::int64_t size, const std::string& folder,
                        const CompressedFileStore& store) {
    for (const auto& name : plainFileNames(folder, store)) {
        const std::string candidate = folder + "/" + name;
        const auto status = store.statNoFollow(candidate, nullptr);
        // The size test spares opening and reading files that cannot match.
        if (status && status->size == size && holdSameData(path, candidate, store)) return true;
    }
    return false;
}

std::optional<std::string> realName(std::string_view prefix, std::string_view wanted, const std::string& folder,
                                    const CompressedFileStore& store) {
    NativeBulkDirectoryReader reader(store.directories());
    std::optional<std::string> found;
    reader.enumerateEntries(folder, [&](const NativeDirectoryEntry& entry) {
        const std::string& name = entry.fileName();
        // The prefix alone is not enough, because long names may share their first 200 bytes; the
        // hash of the whole listed name decides between them. Returning false ends the listing at
        // the first match.
        if (name.starts_with(prefix) && hash(name) == wanted) {
            found = name;
            return false;
        }
        return true;
    });
    return found;
}

namespace {

// Tries the kept names of `original` in turn with `move` (an exclusive
// rename answering 0 or an errno) and answers the one taken.
template <class Move>
std::optional<std::string> keepUnder(std::string_view original, Move move) {
    // For "a.txt" the targets are "a.txt.dravik-original", then "a.txt.dravik-original 2", and so
    // on. The rename itself tests whether a name is free, leaving no gap between check and move.
    // Only EEXIST leads to the next number; any other error ends the search.
    for (int number = 1; number <= kLastKeptNumber; ++number) {
        std::string target = std::string(original) + std::string(kKeptSuffix);
        if (number > 1) target += " " + std::to_string(number);
        const int error = move(target);
        if (error == 0) return target;
        if (error != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> keep(const std::string& path, const std::string& original, const CompressedFileStore& store) {
    const auto target = keepUnder(original, [&](const std::string& to) { return store.renameExclusive(path, to); });
    if (!target) return std::nullopt;
    return lastComponent(*target);
}

std::optional<std::string> keepAt(const DirectoryHandle& folder, std::string_view name, std::string_view original,
                                  const CompressedFileStore& store) {
    return keepUnder(original, [&](const std::string& to) { return store.renameExclusiveAt(folder, name, to); });
}

// An empty answer does not mean the leftover is gone: it also covers an unopened folder, a
// leftover that was left alone and a failed rename.
std::optional<std::string> clear(std::string_view name, const std::string& folder, Date before,
                                 const CompressedFileStore& store) {
    const auto opened = store.openFolder(folder, nullptr);
    if (!opened) return std::nullopt;
    return clearAt(*opened, name, before, store);
}

std::optional<std::string> clearAt(const DirectoryHandle& dir, std::string_view name, Date before,
                                   const CompressedFileStore& store) {
    const std::string& folder = dir.path();
    const auto status = store.statAt(dir, name, nullptr);
    // The comparison is strict, so a leftover modified exactly at `before` stays.
    if (!status || status->type != FileType::regular || !(status->modified < before)) return std::nullopt;
    if (!name.starts_with(kWorkingPrefix)) return std::nullopt;
    const std::string_view afterPrefix = name.substr(kWorkingPrefix.size());
    if (afterPrefix.size() < kTokenLength) return std::nullopt;
    const std::string_view token = afterPrefix.substr(0, kTokenLength);
    for (char c : token)
        if (!isHexDigit(c)) return std::nullopt;

    // The marker must hold the token from this very name. Without that match the copy may be
    // complete, so it goes on to the comparisons below.
    if (isMarkedAt(dir, name, token, store)) {  // an unfinished copy
        store.unlinkAt(dir, name);
        return std::nullopt;
    }
    const std::string_view rest = afterPrefix.substr(kTokenLength);
    if (rest.empty()) {  // the older form names no file
        for (const auto& other : plainFileNames(folder, store)) {
            const auto candidate = store.statAt(dir, other, nullptr);
            if (candidate && candidate->size == status->size && holdSameDataAt(dir, name, other, store)) {
                store.unlinkAt(dir, name);
                return std::nullopt;
            }
        }
        // With no name to go by, the token stands in for it, giving "Dravik copy ", the 16 digits
        // and the kept suffix.
        const auto kept = keepAt(dir, name, "Dravik copy " + std::string(token), store);
        if (!kept) return std::nullopt;
        return folder + "/" + *kept;
    }
    // The shortest valid rest has 11 characters: dash, 8 of hash, dash, 1 of name. In
    // "-1a2b3c4d-a.txt" the dashes are at 0 and 9, the hash starts at 1 and the name at 10.
    if (rest.size() < 2 + kHashLength + 1 || rest[0] != '-' || rest[1 + kHashLength] != '-') return std::nullopt;
    const std::string_view wanted = rest.substr(1, kHashLength);
    const std::string_view prefix = rest.substr(2 + kHashLength);

    std::optional<std::string> owner;
    // A matching hash shows that the prefix is the whole name, so no listing is needed. Otherwise
    // the name was cut, and the folder is searched for the one it came from.
    if (hash(prefix) == wanted)
        owner = std::string(prefix);
    else
        owner = realName(prefix, wanted, folder, store);
    if (owner && holdSameDataAt(dir, name, *owner, store)) {
        store.unlinkAt(dir, name);
        return std::nullopt;
    }
    // If no owner was found, the copy is kept under the cut prefix, the most that is known of its
    // name. An owner whose data differs or cannot be read also ends here, under its full name.
    const auto kept = keepAt(dir, name, owner ? *owner : std::string(prefix), store);
    if (!kept) return std::nullopt;
    return folder + "/" + *kept;
}

}  // namespace dravik::CompressionLeftovers
