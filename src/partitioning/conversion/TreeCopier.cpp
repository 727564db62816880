/*
 * Copies files, folders and symbolic links between two mounted volumes in a way that can be taken
 * up again: what looks complete on the target is skipped, and anything else in the way is removed
 * and copied afresh. copyVolume walks the whole source, while copyFiles takes a list of paths.
 * Both open the roots first, check entries against the map of moved originals, and hand regular
 * files to copyFile, which feeds the byte totals behind the progress reports. Details the target
 * refuses are counted in lostDetails and don't stop the copy, but data that can't be copied does.
 */
#include "partitioning/conversion/TreeCopier.h"

#include <algorithm>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/conversion/ConversionGauges.h"
#include "partitioning/conversion/FormatConversion.h"
#include "partitioning/conversion/VolumeWalk.h"
#include "platform/CopyEngine.h"
#include "platform/FileFlags.h"
#include "platform/PosixError.h"
#include "platform/RelativeFileOperations.h"
#include "platform/RemoveTree.h"

namespace dravik {

// Splits at the last slash and drops one leading slash from the folder: "/a/b/c" gives "a/b" and
// "c", and "/c" gives "" and "c". A path ending in a slash gives an empty name, which callers have
// to rule out.
std::pair<std::string, std::string> splitRelativePath(const std::string& relative) {
    const std::size_t slash = relative.rfind('/');
    if (slash == std::string::npos) return {"", relative};
    const std::string folder = relative.substr(0, slash);
    return {folder.starts_with('/') ? folder.substr(1) : folder, relative.substr(slash + 1)};
}

// The pointer leads into the cursor, so it holds only until another folder is asked for. A failed
// open is remembered too: asking again for the same folder gives null without a new try.
const DirectoryHandle* FolderCursor::at(const std::string& folder) {
    if (m_path != folder) {
        m_path = folder;
        m_folder = openDirectoryBeneath(m_top, folder, nullptr, MountCrossing::refused);
    }
    return m_folder ? &*m_folder : nullptr;
}

namespace {

// A relative path of the form "/a/b": a "/" before each plain name.
bool isEntryPath(const std::string& relative) {
    return relative.size() > 1 && relative.front() == '/' && isPlainRelativePath(std::string_view(relative).substr(1));
}

DirectoryHandle openTop(const std::string& mountPoint) {
    int error = 0;
    auto top = DirectoryHandle::open(mountPoint, &error);
    if (!top) throw PosixError(error, mountPoint);
    return std::move(*top);
}

}  // namespace

// Opens nothing yet; the first copy does that through openRoots. The elapsed time used for the
// remaining-time estimate already counts from here.
TreeCopier::TreeCopier(std::string sourceMount, std::string targetMount, std::int64_t totalBytes,
                       MovedFiles::Map movedFiles, std::shared_ptr<ConversionCancellation> stop, Progress report,
                       Clock& clock)
    : source(std::move(sourceMount)),
      target(std::move(targetMount)),
      total(totalBytes),
      moved(std::move(movedFiles)),
      cancellation(std::move(stop)),
      progress(std::move(report)),
      started(clock.now()),
      m_clock(&clock) {}

void TreeCopier::openRoots() {
    if (m_sourceRoot) return;
    auto from = std::make_shared<DirectoryHandle>(openTop(source));
    int error = 0;
    auto top = from->status(&error);
    if (!top) throw PosixError(error, source);
    m_sourceTop = *top;
    m_targetRoot = std::make_shared<DirectoryHandle>(openTop(target));
    // Set last because it marks everything as open: if the target can't be opened, the next call
    // starts over instead of going on with half the state.
    m_sourceRoot = std::move(from);
}

// Mount IDs are compared only when both are nonzero; otherwise the device number and the
// mount-root flag decide alone.
bool TreeCopier::onSourceVolume(const FileStatus& status) const {
    if (status.device != m_sourceTop.device || status.isMountRoot) return false;
    return status.mountID == 0 || m_sourceTop.mountID == 0 || status.mountID == m_sourceTop.mountID;
}

// A different inode means that another file now has the path of a moved original. Copying it would
// replace the copy of that original, perhaps the last one left, so the copy stops. The same inode
// means the original is still there and may be copied again.
void TreeCopier::checkMoved(const std::string& relative, const FileStatus& status) const {
    if (moved.empty()) return;
    const auto it = moved.find(relative);
    if (it != moved.end() && it->second != status.inode)
        throw GrowError(relative +
                        " was saved again after its original moved to the new section. Move it off the disk, then "
                        "carry on");
}

void TreeCopier::copyVolume() {
    openRoots();
    // The target folder of each source folder on the walk's way down.
    struct Copying final : FormatConversion::VolumeWalkVisitor {
        explicit Copying(TreeCopier& copier) : copier(copier) {}

        void enter(const Folder& folder) override {
            if (!folder.parent) {
                int error = 0;
                targets.push_back(openDirectoryBeneath(*copier.m_targetRoot, "", &error, MountCrossing::refused));
                if (!targets.back()) throw PosixError(error, copier.target);
            } else {
                // prepareFolder returns an open folder or throws, so the entries of targets are
                // never empty when they are dereferenced.
                targets.push_back(copier.prepareFolder(*targets.back(), folder.name));
            }
            // Done on entering, before anything is copied into the folder, so that only remains of
            // an earlier copy are removed.
            removeLeftovers(*targets.back());
        }
        void leave(const Folder& folder) override {
            // Popped first, so that targets.back() is the parent, in which folder.name is looked
            // up.
            targets.pop_back();
            // After the contents, so that writing them doesn't change its dates;
            // the top's own are never copied.
            if (folder.parent && !copyMetadata(*folder.parent, *targets.back(), folder.name)) ++copier.lostDetails;
        }
        bool visit(const Entry& entry) override {
            // Thrown rather than skipped, as an entry passed over here would be missing from the
            // target without a word.
            if (!entry.status) throw GrowError("Couldn’t read " + entry.path);
            copier.checkMoved(entry.path, *entry.status);
            const DirectoryHandle& to = *targets.back();
            switch (entry.status->type) {
                // True sends the walk into the folder, where enter makes its counterpart on the
                // target.
                case FileType::directory: return true;
                case FileType::regular: copier.copyFile(entry.path, *entry.status, entry.folder, to, entry.name); break;
                case FileType::symbolicLink: copier.copyLink(entry.folder, to, entry.name, entry.path); break;
                default: break;  // sockets, pipes and devices have no place on the target
            }
            return false;
        }

        TreeCopier& copier;
        // Used as a stack: enter pushes, leave pops, and visit copies into the last one.
        std::vector<std::optional<DirectoryHandle>> targets;
    } copying(*this);
    FormatConversion::requireReadable(
        FormatConversion::walkVolume(source, copying, *cancellation, FormatConversion::NameOrder::sorted));
}

// Copies just the listed files. Folders made on the way get mode 0755 and none of the source's
// metadata, which copyVolume applies when it leaves a folder. Only the last folder stays open on
// each side, so paths grouped by folder save opening it again.
void TreeCopier::copyFiles(const std::vector<std::string>& paths) {
    openRoots();
    FolderCursor sources(*m_sourceRoot);
    std::optional<DirectoryHandle> to;  // the target folder of `toPath`, made when first needed
    std::string toPath;
    for (const std::string& path : paths) {
        // Checked once per file, before anything of that file is touched on the target.
        cancellation->throwIfCancelled();
        if (!isEntryPath(path)) throw GrowError("Couldn’t read " + path);
        const auto [folder, name] = splitRelativePath(path);
        if (!to || folder != toPath) {
            int error = 0;
            to = makeDirectoriesBeneath(*m_targetRoot, folder, 0755, &error);
            if (!to) throw PosixError(error, target + "/" + folder);
            toPath = folder;
        }
        const DirectoryHandle* from = sources.at(folder);
        if (!from) throw GrowError("Couldn’t read " + path);
        auto status = from->statAt(name);
        if (!status) throw GrowError("Couldn’t read " + path);
        checkMoved(path, *status);
        // The list may name something on another mount, which the volume walk isn't there to keep
        // out.
        if (!onSourceVolume(*status)) throw GrowError("Couldn’t read " + path);
        copyFile(path, *status, *from, *to, name);
    }
}

// Brings one file over unless a matching one is there. A copy cut off at 3 MB of a 5 MB file
// differs in size, so it is removed and copied from the start.
void TreeCopier::copyFile(const std::string& relative, const FileStatus& status, const DirectoryHandle& from,
                          const DirectoryHandle& to, std::string_view name) {
    if (auto there = to.statAt(name)) {
        // Size and modification second only: the comparison step checks every byte.
        if (there->type == FileType::regular && there->size == status.size &&
            there->modifiedTime.seconds == status.modifiedTime.seconds) {
            // Counts as done but not as copied, so that skipped files move the bar without raising
            // the measured speed.
            record(status.size, false);
            return;
        }
        removeAt(to, name);
    }
    if (!copyItem(from, to, name, relative, &status)) ++lostDetails;
    record(status.size, true);
}

// Links with the same text count as equal, whatever their dates. If the source's text can't be
// read, the existing entry is removed and copyItem decides. Links add nothing to the byte totals.
void TreeCopier::copyLink(const DirectoryHandle& from, const DirectoryHandle& to, std::string_view name,
                          const std::string& relative) {
    if (auto there = readLinkText(to, name)) {
        auto text = readLinkText(from, name);
        if (text && *text == *there) return;
    }
    if (to.statAt(name)) removeAt(to, name);
    if (!copyItem(from, to, name, relative)) ++lostDetails;
}

// Tries a full copy, then one of data and attributes only, with dates and flags set separately.
// False means that the data arrived but some details may not have; failing to copy the data
// throws.
bool TreeCopier::copyItem(const DirectoryHandle& from, const DirectoryHandle& to, std::string_view name,
                          const std::string& relative, const FileStatus* status) {
    if (copyEntry(from, name, to, name, CopyParts::all(), status) == 0) return true;
    // What the full copy left is in the way of the plain one; a failure here shows in the next copy.
    removeTreeNoFollow(to, name, {}, RemoveTreeErrors::stopAtFirst, RemoveTreeLocks::clearFirst);
    if (int error = copyEntry(from, name, to, name, CopyParts::dataAndAttributes(), status))
        throw GrowError("Couldn’t copy " + relative + ": " + errnoText(error));
    copyDatesAndFlags(from, to, name);
    return false;
}

// A returned error leads to false and not to a throw, so a folder whose details the target refuses
// doesn't end the whole copy.
bool TreeCopier::copyMetadata(const DirectoryHandle& from, const DirectoryHandle& to, std::string_view name) {
    if (copyEntry(from, name, to, name, CopyParts::metadata()) == 0) return true;
    copyEntry(from, name, to, name, CopyParts::attributesOnly());  // as much as the target takes
    copyDatesAndFlags(from, to, name);
    return false;
}

void TreeCopier::copyDatesAndFlags(const DirectoryHandle& from, const DirectoryHandle& to, std::string_view name) {
    copyEntry(from, name, to, name, CopyParts::timesAndFlags());  // best effort: the data is what counts
}

DirectoryHandle TreeCopier::prepareFolder(const DirectoryHandle& parent, std::string_view name) const {
    const std::string full = parent.childPath(name);
    if (auto there = parent.statAt(name)) {
        if (there->type == FileType::directory) {
            // Such a flag would keep new entries out of the folder. The folder itself stays with
            // its contents, so that a resumed copy finds the files already there.
            if (there->flags & (FileFlag::userImmutable | FileFlag::userAppend)) clearLockFlagsAt(parent, name);
        } else {
            removeAt(parent, name);
        }
    }
    // EEXIST is the usual case when a copy is resumed: the folder checked above was kept.
    if (int error = makeDirectoryAt(parent, name, 0755); error != 0 && error != EEXIST)
        throw GrowError("Couldn’t make the folder " + full + ": " + errnoText(error));
    int error = 0;
    auto folder = DirectoryHandle::openAt(parent, name, &error);
    std::optional<FileStatus> status;
    if (folder) status = folder->status(&error);
    auto parentStatus = parent.status();
    if (folder && status && parentStatus &&
        (status->device != parentStatus->device || status->isMountRoot ||
         (status->mountID != 0 && parentStatus->mountID != 0 && status->mountID != parentStatus->mountID)))
        error = EXDEV;  // a mount in the target: writes there would leave the volume
    if (!folder || !status || error == EXDEV)
        throw GrowError("Couldn’t make the folder " + full + ": " + errnoText(error));
    return std::move(*folder);
}

void TreeCopier::removeLeftovers(const DirectoryHandle& folder) {
    // The names are collected before the first removal, so deleting doesn't disturb the listing.
    // The outcome is ignored: a leftover that won't go doesn't stop the copy.
    for (const std::string& name : entryNames(folder)) {
        if (name.starts_with(kCopyLeftoverPrefix))
            removeTreeNoFollow(folder, name, {}, RemoveTreeErrors::goOn, RemoveTreeLocks::clearFirst);
    }
}

void TreeCopier::removeAt(const DirectoryHandle& folder, std::string_view name) {
    const RemoveTreeOutcome outcome =
        removeTreeNoFollow(folder, name, {}, RemoveTreeErrors::stopAtFirst, RemoveTreeLocks::clearFirst);
    // ENOENT is as good as success, since the name is free either way.
    if (outcome.error != 0 && outcome.error != ENOENT)
        throw GrowError("Couldn’t replace " + outcome.errorPath + ": " + errnoText(outcome.error));
}

void TreeCopier::remove(const std::string& root, const std::string& relative) {
    const std::string full = root + relative;
    // An empty path or "/" would mean the root itself, so both are refused before anything is
    // opened.
    if (!isEntryPath(relative)) throw GrowError("Couldn’t replace " + full + ": " + errnoText(EINVAL));
    int error = 0;
    auto top = DirectoryHandle::open(root, &error);
    if (!top) throw GrowError("Couldn’t replace " + full + ": " + errnoText(error));
    const auto [folder, name] = splitRelativePath(relative);
    auto parent = openDirectoryBeneath(*top, folder, &error, MountCrossing::refused);
    if (!parent) {
        if (error == ENOENT || error == ENOTDIR) return;  // nothing there
        throw GrowError("Couldn’t replace " + full + ": " + errnoText(error));
    }
    removeAt(*parent, name);
}

// Adds to the totals for each file but reports only when more than half a second has passed since
// the last report. The final files can therefore go unreported, and a caller can't count on a last
// call at 100 %.
void TreeCopier::record(std::int64_t bytes, bool copiedNow) {
    done = saturatingAdd(done, bytes);
    if (copiedNow) copied = saturatingAdd(copied, bytes);
    const Date now = m_clock->now();
    if (now - lastReport <= 0.5) return;
    lastReport = now;
    if (progress) progress(byteProgress(ConversionStep::copy, done, total, copied, now - started));
}

// With a total of 1,000 MB, 600 MB handled, 200 MB of that really copied and 20 seconds elapsed,
// the rate is 10 MB a second, the 400 MB left take 40 seconds, and the fraction is 0.6. Until more
// than 100 MB and 10 seconds have gone by, no time is given.
ConversionProgress byteProgress(ConversionStep step, std::int64_t handled, std::int64_t total, std::int64_t rateBytes,
                                double elapsed) {
    std::optional<std::string> left;
    // Only bytes really worked on count in the rate, so skipped files don't make it optimistic.
    if (rateBytes > 100'000'000 && elapsed > 10)
        left = remainingLabel(static_cast<double>(std::max<std::int64_t>(total - handled, 0)) /
                              (static_cast<double>(rateBytes) / elapsed));
    // The divisor is at least 1, so an empty volume gives 0 and no division by zero. If more was
    // handled than the total foresaw, the fraction stops at 1, and the text below stops at the
    // total too.
    const double fraction =
        std::min(1.0, static_cast<double>(handled) / static_cast<double>(std::max<std::int64_t>(total, 1)));
    auto& formatters = SharedFormatters::shared();
    std::string detail = formatters.bytes(std::min(handled, total)) + " of " + formatters.bytes(total);
    if (left) detail += " · " + *left;
    return ConversionProgress{step, fraction, detail};
}

}  // namespace dravik
