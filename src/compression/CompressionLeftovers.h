#pragma once

// The working copies a rewrite leaves when it is stopped, and what becomes
// of them. A working copy is named after its file, so a leftover can be
// traced back to it:
//
//   ".dravik-compress-" + token + "-" + hash(name) + "-" + prefix of name
//
// An unfinished copy (still carrying the working-copy marker) holds nothing
// of value and is deleted; one that holds exactly its file's data is
// deleted too; any other is kept beside its file under a visible name
// (name + ".dravik-original", then " 2" … " 99"), never deleted. A
// leftover newer than the caller's cut-off is never touched.
//
// Every call is synchronous, safe from any thread and never throws:
// failures answer false or nothing and leave the leftover for a later
// cleanup. Every file call goes through the given store, relative to the
// folder opened once (listings excepted, which only give names); each
// listing has a bulk reader of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/CompressedFileStore.h"
#include "platform/Date.h"

namespace dravik::CompressionLeftovers {

inline constexpr std::string_view kWorkingPrefix = ".dravik-compress-";
inline constexpr std::string_view kMarker = "com.dravik.working-copy";
inline constexpr std::string_view kKeptSuffix = ".dravik-original";
inline constexpr std::size_t kTokenLength = 16;
inline constexpr std::size_t kHashLength = 8;
inline constexpr std::size_t kNamePrefixBytes = 200;
inline constexpr int kLastKeptNumber = 99;

// The working-copy name of the file `name` for `token` (16 lower-case
// hexadecimal characters). The name part is cut at whole grapheme
// clusters to at most 200 bytes; a byte that is no valid UTF-8 counts as
// a character of its own. The hash is always of the whole name.
std::string workingName(std::string_view token, std::string_view name);

// 8 lower-case hexadecimal digits: the first 4 bytes of the SHA-256 of the
// name in canonical composition (NFC); a name that is no valid UTF-8 is
// hashed as its bytes stand.
std::string hash(std::string_view name);

// Whether `path` itself (never a link's target) carries the working-copy
// marker with `token`: at most 64 bytes are read, and a longer marker is
// no marker.
bool isMarked(const std::string& path, std::string_view token,
              const CompressedFileStore& store = CompressedFileStore::system());

// Whether two regular files hold the same data, as the file system
// presents it, with the same size, mode, owner and group.
bool holdSameData(const std::string& first, const std::string& second,
                  const CompressedFileStore& store = CompressedFileStore::system());

// Whether a regular file in `folder` other than a working copy has `size`
// bytes and the same data as `path`.
bool matchesAFileBeside(const std::string& path, std::int64_t size, const std::string& folder,
                        const CompressedFileStore& store = CompressedFileStore::system());

// The first entry of `folder` whose name starts with `prefix` and hashes to
// `hash`; nothing when none does or the folder cannot be listed.
std::optional<std::string> realName(std::string_view prefix, std::string_view hash, const std::string& folder,
                                    const CompressedFileStore& store = CompressedFileStore::system());

// Moves `path` to the first free kept name beside `original` and answers
// that name (its last component); nothing, leaving `path` where it was,
// when every name up to " 99" is taken or the move fails otherwise (a name
// too long for the suffix among them).
std::optional<std::string> keep(const std::string& path, const std::string& original,
                                const CompressedFileStore& store = CompressedFileStore::system());

// As keep, for the entry `name` of the open `folder`, kept beside its
// entry `original` and moved only within that folder.
std::optional<std::string> keepAt(const DirectoryHandle& folder, std::string_view name, std::string_view original,
                                  const CompressedFileStore& store = CompressedFileStore::system());

// Handles the one leftover `name` (which starts with the working prefix)
// in `folder`, when it was last modified before `before`: deleted, kept,
// or left alone. Answers the full path of a kept version.
std::optional<std::string> clear(std::string_view name, const std::string& folder, Date before,
                                 const CompressedFileStore& store = CompressedFileStore::system());
// As clear, for the entry `name` of the open `folder`: every call on the
// leftover and the file it is compared with goes through the folder.
std::optional<std::string> clearAt(const DirectoryHandle& folder, std::string_view name, Date before,
                                   const CompressedFileStore& store = CompressedFileStore::system());

}  // namespace dravik::CompressionLeftovers
