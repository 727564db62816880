/*
 * Turns file statuses into sizes, counts, dates and identities for one item or a whole tree. The
 * measured path is standardised and read without following a final link; regular files inside a
 * folder go into a FileSizeTally, which finished() turns into the result. metrics() does this in
 * one walk on the calling thread, while splitMetrics() lists the upper folders level by level and
 * gives the trees below to metrics() as pool jobs. Those jobs share one SplitState with their stop
 * signal and first failure. foldersUnchanged() later checks the folder dates that metrics()
 * records when given a device.
 */
#include "core/FileInspection.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "core/FileSizeTally.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/TessikError.h"
#include "platform/Cancellation.h"
#include "platform/DirectoryEnumerator.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"
#include "platform/PosixError.h"
#include "platform/WorkerPool.h"

namespace dravik::FileInspection {
namespace {

constexpr const char* kAnotherVolume = "This item contains another mounted volume, so Dravik left it alone.";

// Paths are standardized first, so that "link/" names the link itself (a
// trailing "/" would make the kernel follow it).
FileStatus statItem(const std::string& path) {
    int error = 0;
    auto status = statNoFollow(path, &error);
    // EIO fills in when no error number was reported, since a PosixError carrying 0 would read as
    // success.
    if (!status) throw PosixError(error ? error : EIO, path);
    return *status;
}

void updateNewest(std::optional<Date>& newest, const std::optional<Date>& date) {
    if (date && (!newest || *date > *newest)) newest = date;
}

// An item that is not a folder, measured from its own status.
FileMetrics leafMetrics(const FileStatus& s) {
    FileMetrics m;
    m.identity = identity(s);
    m.newestModificationDate = s.modified;
    if (s.type == FileType::regular) {
        // A file with 4096 allocated bytes and two names gets allocatedSize 0 but everyNameSize
        // 4096, because removing this one name frees nothing. A socket or device skips this block
        // and keeps a count of 0.
        m.allocatedSize = freedSize(s);
        m.itemCount = 1;
        m.everyNameSize = fileSize(s);
    }
    return m;
}

FileMetrics finished(const FileSizeTally& tally, std::int64_t count, std::optional<Date> newest,
                     FileSystemIdentity identity) {
    FileMetrics m;
    m.allocatedSize = tally.total();
    m.itemCount = count;
    m.newestModificationDate = newest;
    m.identity = identity;
    m.linkedFiles = tally.openLinks();
    m.everyNameSize = tally.everyNameSize;
    return m;
}

// What one listed folder of a split walk holds: its files measured, its
// subfolders left for the next round.
struct ListedLevel {
    FileMetrics files;
    std::vector<std::string> subfolders;
};

// Reads one folder without descending. `ownDate` is given for the root alone; a subfolder's date
// was already counted when its parent was listed. The first unreadable child ends the listing at
// once, whereas metrics() without a device walks on and throws at the end.
ListedLevel listLevel(const std::string& folder, std::optional<Date> ownDate, const std::stop_token& stop) {
    int error = 0;
    auto children = listDirectoryContents(folder, &error);
    if (!children) throw PosixError(error ? error : EIO, folder);
    ListedLevel level;
    FileSizeTally tally;
    std::int64_t count = 0;
    std::optional<Date> newest = ownDate;
    for (const auto& child : *children) {
        throwIfStopped(stop);
        const std::string childPath = PathRules::appending(folder, child.name);
        if (!child.status) throw PosixError(child.error, childPath);
        const FileStatus& s = *child.status;
        if (s.type == FileType::symbolicLink) continue;
        updateNewest(newest, s.modified);
        if (s.type == FileType::regular) {
            tally.add(fileSize(s), linkCount(s), identity(s));
            ++count;
        } else if (s.type == FileType::directory) {
            level.subfolders.push_back(childPath);
        }
    }
    // The identity stays empty because merging ignores it; splitMetrics() sets the root's own at
    // the end.
    level.files = finished(tally, count, newest, {});
    return level;
}

// A job's failure as plain data. Jobs hand back values, never exceptions:
// an exception object shared between a worker and the waiting thread is
// released on whichever thread lets go last, so the waiting thread raises
// a fresh one of its own.
struct JobFailure {
    enum class Kind { posix, tessik, cancelled, other } kind = Kind::other;
    int error = 0;
    std::string path;
    TessikError::Kind tessikKind = TessikError::Kind::unavailable;
    std::string message;

    // Of the TessikError kinds, `unavailable` alone takes its message along; the others are
    // rebuilt from the kind. `other` leaves the switch and becomes a runtime_error with the saved
    // text.
    [[noreturn]] void raise() const {
        switch (kind) {
            case Kind::posix: throw PosixError(error, path);
            case Kind::cancelled: throw CancellationError();
            case Kind::tessik:
                switch (tessikKind) {
                    case TessikError::Kind::unavailable: throw TessikError::unavailable(message);
                    case TessikError::Kind::noScan: throw TessikError::noScan();
                    case TessikError::Kind::emptySelection: throw TessikError::emptySelection();
                    case TessikError::Kind::staleSelection: throw TessikError::staleSelection();
                    case TessikError::Kind::staleScan: throw TessikError::staleScan();
                    case TessikError::Kind::unsafePath: throw TessikError::unsafePath();
                    case TessikError::Kind::protectedItem: throw TessikError::protectedItem();
                }
                break;
            case Kind::other: break;
        }
        throw std::runtime_error(message);
    }
};

// The jobs of one split walk: the first failure wins and stops the rest.
struct SplitState {
    std::stop_source stop;
    std::mutex mutex;
    std::optional<JobFailure> firstFailure;

    // Returns the body's value, or nothing once a failure was caught. The specific handlers stand
    // before std::exception because the first matching one wins, and a general match would lose
    // the error number or kind.
    template <class F>
    auto run(F&& body) -> std::optional<decltype(body())> {
        JobFailure failure;
        try {
            throwIfStopped(stop.get_token());
            return body();
        } catch (const PosixError& e) {
            failure = {JobFailure::Kind::posix, e.errorNumber(), std::string(e.path().c_str()), {}, {}};
        } catch (const TessikError& e) {
            failure = {JobFailure::Kind::tessik, 0, {}, e.kind(), std::string(e.what())};
        } catch (const CancellationError&) {
            failure = {JobFailure::Kind::cancelled, 0, {}, {}, {}};
        } catch (const std::exception& e) {
            failure = {JobFailure::Kind::other, 0, {}, {}, std::string(e.what())};
        }
        {
            std::lock_guard lock(mutex);
            if (!firstFailure) firstFailure = std::move(failure);
        }
        // The failure is stored before the stop goes out. The other way round, a job ended by the
        // stop could record its cancellation first and hide the real cause.
        stop.request_stop();
        return std::nullopt;
    }

    // Waits for every job (helping the pool meanwhile), then raises the
    // first failure, if any.
    template <class T>
    std::vector<T> collect(std::vector<std::future<std::optional<T>>>& futures) {
        std::vector<T> results;
        results.reserve(futures.size());
        // Every future is drained before anything is raised, so no job of this round is still
        // running when the caller unwinds.
        for (auto& future : futures)
            if (auto result = WorkerPool::shared().waitHelping(future)) results.push_back(std::move(*result));
        std::lock_guard lock(mutex);
        if (firstFailure) firstFailure->raise();
        return results;
    }
};

}  // namespace

std::int64_t fileSize(const FileStatus& s) {
    return s.allocatedSizeKnown ? s.allocatedSize : std::max<std::int64_t>(s.size, 0);
}

// A reported 0 becomes 1, so the file is treated as having a single name. The cap comes before the
// cast, since a larger unsigned value would turn negative and look like fewer than two links.
std::int64_t linkCount(const FileStatus& s) {
    return s.linkCount == 0
               ? 1
               : static_cast<std::int64_t>(std::min<std::uint64_t>(s.linkCount, std::numeric_limits<std::int64_t>::max()));
}

std::int64_t freedSize(const FileStatus& s) { return linkCount(s) < 2 ? fileSize(s) : 0; }

// The stamp takes the logical size, not fileSize(), and both times down to the nanosecond. The
// status-change time also moves when permissions or the link count change, which the modification
// time does not show.
FileSystemQuickStamp quickStamp(const std::string& path) {
    const FileStatus s = statItem(PathRules::standardize(path));
    FileSystemQuickStamp stamp;
    stamp.identity = identity(s);
    stamp.size = s.size;
    stamp.modificationSeconds = s.modifiedTime.seconds;
    stamp.modificationNanoseconds = s.modifiedTime.nanoseconds;
    stamp.statusChangeSeconds = s.changedTime.seconds;
    stamp.statusChangeNanoseconds = s.changedTime.nanoseconds;
    stamp.mode = static_cast<std::uint16_t>(s.rawMode);
    return stamp;
}

bool isRealFolder(const std::string& path) {
    const auto status = statNoFollow(path);
    return status && status->type == FileType::directory;
}

FileMetrics metrics(const std::string& path, PackageContents packages, std::optional<std::uint64_t> requiringDevice,
                    std::stop_token stop) {
    const std::string root = PathRules::standardize(path);
    const FileStatus item = statItem(root);
    if (item.type == FileType::symbolicLink) throw TessikError::unsafePath();
    if (item.type != FileType::directory) return leafMetrics(item);

    FileSizeTally tally;
    std::int64_t count = 0;
    std::optional<Date> newest = item.modified;
    std::optional<std::map<std::string, Date>> folderDates;
    if (requiringDevice) folderDates.emplace().emplace(root, item.modified);

    std::optional<PosixError> kept;
    DirectoryEnumerator::Options options;
    options.skipsPackageDescendants = packages == PackageContents::skipped;
    // Returning true lets the walk go on past an unreadable folder. The first error is kept and
    // thrown after the loop, so a partial total is never returned.
    DirectoryEnumerator walk(root, options, [&](const std::string& failed, int error) {
        if (!kept) kept.emplace(error, failed);
        return true;
    });
    for (;;) {
        throwIfStopped(stop);
        const DirectoryEnumerator::Entry* entry = walk.next();
        if (!entry) break;
        if (requiringDevice) {
            // With a required device, an entry without a status ends the walk at once, because its
            // volume cannot be told. Links are exempt from the device test as they are passed over
            // anyway.
            if (!entry->status) throw PosixError(entry->error, walk.path());
            if (entry->status->type != FileType::symbolicLink && entry->status->device != *requiringDevice)
                throw TessikError::unavailable(kAnotherVolume);
        }
        if (!entry->status) {
            if (!kept) kept.emplace(entry->error, walk.path());
            continue;
        }
        const FileStatus& s = *entry->status;
        // This comes before updateNewest(), so a link's own date does not count. A socket or
        // similar entry does reach it, but adds no size or count.
        if (s.type == FileType::symbolicLink) continue;
        if (s.type == FileType::regular) {
            tally.add(fileSize(s), linkCount(s), identity(s));
            ++count;
        } else if (s.type == FileType::directory && folderDates) {
            folderDates->emplace(walk.path(), s.modified);
        }
        updateNewest(newest, s.modified);
    }
    if (kept) throw *kept;

    FileMetrics m = finished(tally, count, newest, identity(item));
    m.folderDates = std::move(folderDates);
    return m;
}

// With depth 3 the root is listed here, its children and grandchildren in two rounds of jobs, and
// each folder below those gets one metrics() job. A depth of 1 or less lists the root alone.
FileMetrics splitMetrics(const std::string& path, int depth, std::stop_token stop) {
    const std::string root = PathRules::standardize(path);
    const FileStatus item = statItem(root);
    if (item.type == FileType::symbolicLink) throw TessikError::unsafePath();
    if (item.type != FileType::directory) return metrics(root, PackageContents::measured, std::nullopt, stop);

    // Each job holds its own reference to this state. The callback passes the caller's stop on to
    // it, so jobs watch one token for both a cancellation and another job's failure.
    auto state = std::make_shared<SplitState>();
    std::stop_callback forward(stop, [state] { state->stop.request_stop(); });
    WorkerPool& pool = WorkerPool::shared();

    // Every piece merges straight into the top tally: sums, maxima and
    // link counters give the same result whatever the nesting.
    ListedLevel top = listLevel(root, item.modified, state->stop.get_token());
    FileSizeTally tally;
    tally.add(top.files);
    std::int64_t count = top.files.itemCount;
    std::optional<Date> newest = top.files.newestModificationDate;
    // Runs on the calling thread only, after collect(), so the tally needs no lock. A file with
    // one name in each of two subfolders is still open in both pieces and becomes complete here.
    auto merge = [&](const FileMetrics& part) {
        tally.add(part);
        count = saturatingAdd(count, part.itemCount);
        updateNewest(newest, part.newestModificationDate);
    };

    std::vector<std::string> frontier = std::move(top.subfolders);
    for (int level = 1; level < depth && !frontier.empty(); ++level) {
        std::vector<std::future<std::optional<ListedLevel>>> jobs;
        jobs.reserve(frontier.size());
        for (const auto& folder : frontier)
            jobs.push_back(pool.submit([state, folder] {
                return state->run([&] { return listLevel(folder, std::nullopt, state->stop.get_token()); });
            }));
        std::vector<std::string> next;
        for (auto& listed : state->collect(jobs)) {
            merge(listed.files);
            next.insert(next.end(), std::make_move_iterator(listed.subfolders.begin()),
                        std::make_move_iterator(listed.subfolders.end()));
        }
        frontier = std::move(next);
    }

    std::vector<std::future<std::optional<FileMetrics>>> walks;
    walks.reserve(frontier.size());
    for (const auto& folder : frontier)
        walks.push_back(pool.submit([state, folder] {
            return state->run(
                [&] { return metrics(folder, PackageContents::measured, std::nullopt, state->stop.get_token()); });
        }));
    for (const auto& part : state->collect(walks)) merge(part);

    return finished(tally, count, newest, identity(item));
}

bool foldersUnchanged(const FileMetrics& measured, std::stop_token stop) {
    if (!measured.folderDates) return true;
    for (const auto& [path, date] : *measured.folderDates) {
        if (stop.stop_requested()) return false;
        auto status = statNoFollow(path);
        // Adding, removing or renaming an entry moves its folder's date. The test is for equality,
        // so a date set back counts as a change as well, and so does a folder that has gone.
        if (!status || status->type == FileType::symbolicLink || status->modified != date) return false;
    }
    return true;
}

}  // namespace dravik::FileInspection
