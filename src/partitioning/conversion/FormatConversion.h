#pragma once

#include <set>
#include <string>

namespace dravik::FormatConversion {

// Top-level names of a volume's system folders, which no check, copy or
// comparison visits; below the top they are ordinary names.
const std::set<std::string>& systemFolders();

}  // namespace dravik::FormatConversion

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "partitioning/conversion/ConversionCancellation.h"
#include "partitioning/conversion/ConversionProgress.h"
#include "partitioning/conversion/CopyChecks.h"
#include "partitioning/conversion/MovedFiles.h"
#include "platform/Clock.h"

namespace dravik::FormatConversion {

// Checking a conversion's copy against its source. Synchronous, on the
// conversion's worker thread. Paths named relative ("/a/b") are resolved
// beneath the open top folder of their volume, never through a link and
// never into another mount; an entry on another mount is left out.

// Attribute names the system stamps on files by itself, left out of the comparison.
const std::set<std::string>& stampedAttributes();
// The "user." extended attributes of a full path, its last name not followed;
// what can't be read is left out. Never fails.
std::map<std::string, std::string> attributes(const std::string& path);
// True when an attribute of `source`, other than the stamped ones, is
// missing on `target` or holds other bytes there. Never fails.
bool lostAttributes(const std::string& source, const std::string& target);

// Compares every entry of the source volume with the target's, byte for
// byte, and throws CopyMismatch naming every difference at the end. Throws
// GrowError::cancelled() when stopped, PosixError when a source folder
// can't be listed.
CopyComparison compare(const std::string& source, const std::string& target, std::int64_t totalBytes,
                       const ConversionCancellation& cancellation,
                       const std::function<void(const ConversionProgress&)>& progress,
                       Clock& clock = Clock::system());
// The fingerprint of the volume at `root` by the same walk; equal to the one
// compare gave when nothing changed since.
SourceFingerprint fingerprint(const std::string& root, const ConversionCancellation& cancellation);

// The regular files of the source not yet on the target (with their sizes),
// and those that are, depth first in name order. Never fails.
struct FilesToCopy {
    std::vector<std::pair<std::string, std::int64_t>> waiting;
    std::vector<std::string> copied;
};
FilesToCopy filesToCopy(const std::string& source, const std::string& target);

// Byte for byte checks of the copies at the given relative paths; throws
// only GrowError::cancelled().
struct CheckedCopies {
    std::vector<std::pair<std::string, FileStamp>> matched;
    std::vector<std::string> mismatched;
};
CheckedCopies checkCopies(const std::vector<std::string>& paths, const std::string& source, const std::string& target,
                          const ConversionCancellation& cancellation);

// Removes the copies at the given relative paths from the target, except
// one whose original already moved and is gone or replaced. Never fails.
void discardMismatchedCopies(const std::vector<std::string>& paths, const std::string& target,
                             const std::string& source, const MovedFiles::Map& moved);

// Deletes the original at `relative` below `root` when its stamp still
// equals `stamp`; true when it did. Throws GrowError
// "Couldn’t delete <path> after copying it: <reason>".
bool deleteOriginal(const std::string& root, const std::string& relative, const FileStamp& stamp);

// Records the unchanged originals of `matched` in `movedFiles`, then deletes
// them, noting each deletion in `moved`; the record is saved at the end in
// any case.
void deleteOriginals(const std::vector<std::pair<std::string, FileStamp>>& matched, const std::string& source,
                     const MovedFiles& movedFiles, MovedFiles::Map& moved);

}  // namespace dravik::FormatConversion
