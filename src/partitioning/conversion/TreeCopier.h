#pragma once

// Copies the files of one mounted volume onto another for a conversion's
// copy step, so that a pass cut off midway can simply run again: files
// already copied unchanged are skipped, leftovers of a cut-off copy are
// cleared and anything else in the way is replaced. What the target's
// format refuses of an entry's metadata is counted in `lostDetails`, never
// a failure.
//
// Threads: made, used and read on the conversion's worker thread only. It
// shares the cancellation (read under its lock before each entry); the
// progress callback is called on the worker and must return at once.
//
// Every path is resolved beneath the open top folder of its volume without
// following a link and without crossing into another mount; each change is
// made relative to the open folder that holds the entry, on its last name,
// never following it. An entry on another mount than its volume's top (a
// bind mount, say) is not copied.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "partitioning/conversion/ConversionCancellation.h"
#include "partitioning/conversion/ConversionProgress.h"
#include "partitioning/conversion/MovedFiles.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"

namespace dravik {

class TreeCopier {
public:
    using Progress = std::function<void(const ConversionProgress&)>;

    TreeCopier(std::string source, std::string target, std::int64_t total, MovedFiles::Map moved,
               std::shared_ptr<ConversionCancellation> cancellation, Progress progress,
               Clock& clock = Clock::system());

    std::string source;  // mount point of the source volume, no trailing "/"
    std::string target;  // mount point of the target volume, same form
    std::int64_t total = 0;
    MovedFiles::Map moved;  // relative path → inode of an original already moved
    std::shared_ptr<ConversionCancellation> cancellation;
    Progress progress;
    int lostDetails = 0;
    std::int64_t done = 0;    // bytes of regular files handled, copied or found copied
    std::int64_t copied = 0;  // bytes of regular files this copier copied
    Date started;
    Date lastReport = Date::distantPast();

    // Copies the whole source volume, in name order, folder by folder.
    // Throws GrowError (FormatConversion::unreadableFolders once the rest
    // is copied, when a source folder couldn't be read), or
    // std::system_error when a volume's top can't be opened.
    void copyVolume();
    // Copies the entries at the given relative paths as files, in order,
    // making their folders on the target first.
    void copyFiles(const std::vector<std::string>& paths);

    // Removes `relative` below the mount point `root` with everything below
    // it, clearing the immutable and append-only flags on the way; nothing
    // there is fine. Throws GrowError "Couldn’t replace <full path>: <reason>".
    static void remove(const std::string& root, const std::string& relative);
    // The same for `name` in an open folder.
    static void removeAt(const DirectoryHandle& folder, std::string_view name);

private:
    void openRoots();
    void copyFile(const std::string& relative, const FileStatus& status, const DirectoryHandle& from,
                  const DirectoryHandle& to, std::string_view name);
    void copyLink(const DirectoryHandle& from, const DirectoryHandle& to, std::string_view name,
                  const std::string& relative);
    bool copyItem(const DirectoryHandle& from, const DirectoryHandle& to, std::string_view name,
                  const std::string& relative, const FileStatus* status = nullptr);
    DirectoryHandle prepareFolder(const DirectoryHandle& parent, std::string_view name) const;
    static void removeLeftovers(const DirectoryHandle& folder);
    static bool copyMetadata(const DirectoryHandle& from, const DirectoryHandle& to, std::string_view name);
    static void copyDatesAndFlags(const DirectoryHandle& from, const DirectoryHandle& to, std::string_view name);
    void checkMoved(const std::string& relative, const FileStatus& status) const;
    bool onSourceVolume(const FileStatus& status) const;
    void record(std::int64_t bytes, bool copiedNow);

    Clock* m_clock;
    std::shared_ptr<DirectoryHandle> m_sourceRoot;
    std::shared_ptr<DirectoryHandle> m_targetRoot;
    FileStatus m_sourceTop;
};

// The progress of a step that goes through the job's bytes: the fraction
// `handled` of `total` (at most 1), "<handled> of <total>", and the time
// left once more than 100,000,000 bytes in more than 10 seconds give a
// rate. `rateBytes` are the bytes really worked on in `elapsed` seconds.
ConversionProgress byteProgress(ConversionStep step, std::int64_t handled, std::int64_t total, std::int64_t rateBytes,
                                double elapsed);

// Splits "/a/b/c" into its folder "a/b" (plain relative form, "" at the
// top) and its last name "c".
std::pair<std::string, std::string> splitRelativePath(const std::string& relative);

// The folder of the last relative folder path asked for, opened beneath a
// top without following a link or crossing into another mount and kept
// open: a round's paths come folder by folder, so each folder is opened once
// for all of its files instead of once per file.
class FolderCursor {
public:
    explicit FolderCursor(const DirectoryHandle& top) : m_top(top) {}
    // The folder at `folder` (plain relative form, "" for the top); null
    // when it can't be opened.
    const DirectoryHandle* at(const std::string& folder);

private:
    const DirectoryHandle& m_top;
    std::optional<std::string> m_path;  // of the last folder asked for
    std::optional<DirectoryHandle> m_folder;
};

}  // namespace dravik
