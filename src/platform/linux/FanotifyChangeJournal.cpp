#include "platform/linux/FanotifyChangeJournal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/PendingFolderSet.h"
#include "platform/linux/Fd.h"

namespace dravik {
namespace {

// Every change of a folder's entries or of an entry's size or dates.
constexpr std::uint64_t kMask =
    FAN_CREATE | FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO | FAN_MODIFY | FAN_ATTRIB | FAN_ONDIR;

constexpr std::size_t kReadBufferBytes = 64 * 1024;
// How long a burst of events may gather in the kernel's queue between reads.
constexpr int kGatherMilliseconds = 50;
constexpr std::string_view kDeletedSuffix = " (deleted)";
// The first byte of a pending key: a folder's handle, or a file's.
constexpr char kFolderKey = 'd';
constexpr char kFileKey = 'f';

// statfs's f_fsid, as fanotify reports it with each event.
using FileSystemID = std::array<std::int32_t, 2>;

// What the root folder of a history is: a new folder at its path, or the
// same file system mounted again (whose mark went with the old mount),
// makes the history before it unusable.
struct RootIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t mountID = 0;
    bool operator==(const RootIdentity&) const = default;
};

std::optional<RootIdentity> identityOf(const std::string& path) {
    const auto status = statNoFollow(path);
    if (!status || status->type != FileType::directory) return std::nullopt;
    return RootIdentity{status->device, status->inode, status->mountID};
}

bool isSameOrBelow(std::string_view path, std::string_view folder) {
    if (folder == "/") return !path.empty() && path.front() == '/';
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// `folder` (below `canonical`) as a path below `given`, the root as the
// caller wrote it, so that a root reached through a link gets its own paths.
std::string rebased(std::string_view folder, const std::string& canonical, const std::string& given) {
    std::string_view rest = folder;
    rest.remove_prefix(canonical == "/" ? 0 : canonical.size());
    if (rest == "/") rest = {};
    if (given == "/") return rest.empty() ? std::string("/") : std::string(rest);
    return given + std::string(rest);
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The root with every link in it resolved, as the kernel reports folders.
std::optional<std::string> canonicalRoot(const std::string& root) {
    if (root.empty() || root.front() != '/') return std::nullopt;
    return resolvingSymlinksInPath(withoutTrailingSlashes(root));
}

template <class T>
T loadAt(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);  // records are only 4-byte aligned
    return value;
}

// A struct file_handle with room for any handle, suitably aligned.
class HandleBuffer {
public:
    HandleBuffer() : m_words((sizeof(file_handle) + MAX_HANDLE_SZ + 7) / 8) {
        handle()->handle_bytes = MAX_HANDLE_SZ;
    }
    file_handle* handle() { return reinterpret_cast<file_handle*>(m_words.data()); }

private:
    std::vector<std::uint64_t> m_words;
};

// The root of the mount that holds the folder `canonical`.
std::optional<std::string> mountRootOf(std::string canonical) {
    for (;;) {
        const auto status = statNoFollow(canonical);
        if (!status) return std::nullopt;
        if (status->isMountRoot || canonical == "/") return canonical;
        const auto slash = canonical.find_last_of('/');
        canonical.erase(slash == 0 ? 1 : slash);
    }
}

// Whether this process may reopen folders of the file system of `dirFd`
// by their handles (open_by_handle_at needs CAP_DAC_READ_SEARCH).
bool handlesOpen(int dirFd) {
    HandleBuffer buffer;
    int mountID = 0;
    if (::name_to_handle_at(dirFd, "", buffer.handle(), &mountID, AT_EMPTY_PATH) != 0) return false;
    Fd reopened(::open_by_handle_at(dirFd, buffer.handle(), O_PATH | O_CLOEXEC));
    return static_cast<bool>(reopened);
}

std::uint64_t fileSystemKey(const FileSystemID& fsid) {
    std::uint64_t key = 0;
    std::memcpy(&key, fsid.data(), sizeof key);
    return key;
}

// An open folder of the file system `fileSystem` to open its handles
// through, from the first of `folders` still on it; none when every one
// is gone. Opened for one replay only: an open folder would keep the
// volume from being unmounted.
Fd openFileSystem(const std::vector<std::string>& folders, std::uint64_t fileSystem) {
    for (const auto& folder : folders) {
        Fd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct statfs fs {};
        if (!opened || ::fstatfs(opened.get(), &fs) != 0) continue;
        FileSystemID fsid;
        std::memcpy(fsid.data(), &fs.f_fsid, sizeof fsid);
        if (fileSystemKey(fsid) == fileSystem) return opened;
    }
    return Fd();
}

enum class Outcome { folder, gone, unknown };
struct Resolution {
    Outcome outcome = Outcome::unknown;
    std::string path;
};

// Where the folder of a recorded key (kind, handle type and bytes) is now:
// the folder itself, or the folder holding the file.
Resolution resolve(const Fd& mount, std::string_view key) {
    Resolution result;
    const std::size_t header = 1 + sizeof(int);
    if (!mount || key.size() < header || key.size() - header > MAX_HANDLE_SZ) return result;
    HandleBuffer buffer;
    file_handle* handle = buffer.handle();
    handle->handle_bytes = static_cast<unsigned>(key.size() - header);
    std::memcpy(&handle->handle_type, key.data() + 1, sizeof(int));
    std::memcpy(handle->f_handle, key.data() + header, handle->handle_bytes);
    Fd object(::open_by_handle_at(mount.get(), handle, O_PATH | O_CLOEXEC));
    if (!object) {
        if (errno == ESTALE || errno == ENOENT) result.outcome = Outcome::gone;
        return result;
    }
    struct stat st {};
    if (::fstat(object.get(), &st) != 0) return result;
    // Removed since: the removal is an event of the folder that held it.
    if (st.st_nlink == 0) {
        result.outcome = Outcome::gone;
        return result;
    }
    char link[PATH_MAX + 1];
    const std::string proc = "/proc/self/fd/" + std::to_string(object.get());
    const ssize_t size = ::readlink(proc.c_str(), link, sizeof link);
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof link || link[0] != '/') return result;
    std::string path(link, static_cast<std::size_t>(size));
    if (path.ends_with(kDeletedSuffix)) {
        result.outcome = Outcome::gone;
        return result;
    }
    if (key[0] == kFileKey && !S_ISDIR(st.st_mode)) {
        // Trusted only when the path leads back to the same file: a file
        // reached by handle alone may show a path that leads nowhere.
        struct stat there {};
        if (::lstat(path.c_str(), &there) != 0 || there.st_dev != st.st_dev || there.st_ino != st.st_ino) return result;
        const auto slash = path.find_last_of('/');
        path.erase(slash == 0 ? 1 : slash);
    }
    result.outcome = Outcome::folder;
    result.path = std::move(path);
    return result;
}

}  // namespace

struct FanotifyChangeJournal::State {
    struct Watched {
        std::uint64_t since = 0;  // the id when recording of the root began
        std::optional<RootIdentity> identity;
        std::uint64_t changedAt = 0;  // the id of the last change of the root itself
        std::uint64_t fileSystem = 0;
    };
    struct Marked {
        std::uint64_t fileSystem = 0;
        // Folders of the file system to open its handles through, its mount
        // root first: any of them may have been moved away since.
        std::vector<std::string> folders;
    };

    Fd notifications;
    Fd wake;  // eventfd that stops the reader
    pid_t owner = 0;
    std::uint64_t base = 0;
    std::thread reader;

    std::mutex mutex;
    // Guarded by mutex.
    std::uint64_t count = 0;           // events numbered so far
    std::uint64_t droppedThrough = 0;  // replays since an earlier id have lost events
    PendingFolderSet pending;
    std::vector<Marked> fileSystems;
    std::map<std::string, Watched> roots;  // by canonical path
    std::vector<char> buffer = std::vector<char>(kReadBufferBytes);
    // Where each folder was found by an earlier replay, by file system and
    // key. A folder's path changes only when a folder of its file system is
    // moved or removed (or events were lost), and each of those forgets the
    // file system's paths; `epoch` tells a lookup made outside the lock
    // that it may have raced one.
    struct KnownPaths {
        std::unordered_map<std::string, std::string> byKey;
        std::size_t bytes = 0;
        std::uint64_t epoch = 0;
    };
    std::unordered_map<std::uint64_t, KnownPaths> known;
    std::uint64_t forgettings = 0;  // epochs given out, over every file system
    const std::size_t maxKnownBytes;

    explicit State(std::size_t maxPendingBytes) : pending(maxPendingBytes), maxKnownBytes(maxPendingBytes) {}

    std::uint64_t currentLocked() const { return base + count; }
    std::uint64_t nextIDLocked() { return base + ++count; }
    void markDroppedLocked() {
        droppedThrough = nextIDLocked();
        for (auto& [fileSystem, paths] : known) forgetLocked(paths);
    }
    void forgetPathsLocked(std::uint64_t fileSystem) { forgetLocked(known[fileSystem]); }
    void forgetLocked(KnownPaths& paths) {
        paths.byKey.clear();
        paths.bytes = 0;
        paths.epoch = ++forgettings;
    }
    std::uint64_t pathsEpochLocked(std::uint64_t fileSystem) { return known[fileSystem].epoch; }
    void keepPathLocked(std::uint64_t fileSystem, std::uint64_t epoch, const std::string& key, const std::string& path);

    void readUntilStopped();
    void drainLocked();
    void parseLocked(const char* data, std::size_t length);
    void recordLocked(std::uint64_t mask, const char* info, std::size_t length);
    bool markLocked(const std::string& canonical, std::uint64_t& fileSystem);
    void checkRootLocked(const std::string& canonical, Watched& watched);
};

void FanotifyChangeJournal::State::readUntilStopped() {
    for (;;) {
        pollfd fds[2] = {{notifications.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents & POLLIN) {
            std::lock_guard guard(mutex);
            drainLocked();
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;  // callers still drain for themselves
        // Let a burst gather before the next read: the kernel merges the
        // repeats of a folder while they wait in its queue, and one read
        // then takes the events of many wake-ups. Stopping stays immediate.
        pollfd stop{wake.get(), POLLIN, 0};
        while (::poll(&stop, 1, kGatherMilliseconds) < 0 && errno == EINTR) {
        }
        if (stop.revents != 0) return;
    }
}

// Reads the events queued when called (not those that keep arriving, so
// that a busy file system cannot hold the caller forever).
void FanotifyChangeJournal::State::drainLocked() {
    int queued = 0;
    std::size_t pending = SIZE_MAX;
    // The kernel counts one metadata length per queued event.
    if (::ioctl(notifications.get(), FIONREAD, &queued) == 0) pending = static_cast<std::size_t>(queued);
    if (pending == 0) return;
    std::size_t taken = 0;
    while (taken < pending) {
        const ssize_t got = ::read(notifications.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;  // EAGAIN: nothing left
        parseLocked(buffer.data(), static_cast<std::size_t>(got));
        taken += static_cast<std::size_t>(got);
    }
}

void FanotifyChangeJournal::State::parseLocked(const char* data, std::size_t length) {
    std::size_t at = 0;
    while (length - at >= sizeof(fanotify_event_metadata)) {
        const auto meta = loadAt<fanotify_event_metadata>(data + at);
        if (meta.event_len < sizeof meta || meta.event_len > length - at) {
            markDroppedLocked();
            return;
        }
        const char* event = data + at;
        at += meta.event_len;
        if (meta.fd >= 0) ::close(meta.fd);
        if (meta.vers != FANOTIFY_METADATA_VERSION || (meta.mask & FAN_Q_OVERFLOW) ||
            meta.metadata_len > meta.event_len) {
            markDroppedLocked();
            continue;
        }
        recordLocked(meta.mask, event + meta.metadata_len, meta.event_len - meta.metadata_len);
    }
}

// Notes the folder an event names, as the kernel names it: no path is
// looked up here, however busy the disk. A file whose folder the kernel
// could not tell (one changed as it was unlinked, or opened by handle) is
// noted by its own handle, and its folder found when a replay asks.
void FanotifyChangeJournal::State::recordLocked(std::uint64_t mask, const char* info, std::size_t length) {
    constexpr std::size_t kFidHeader = sizeof(fanotify_event_info_fid);
    std::size_t at = 0;
    while (length - at >= sizeof(fanotify_event_info_header)) {
        const auto header = loadAt<fanotify_event_info_header>(info + at);
        if (header.len < sizeof header || header.len > length - at) break;
        const char* record = info + at;
        at += header.len;
        const bool folder = header.info_type == FAN_EVENT_INFO_TYPE_DFID;
        if (!folder && header.info_type != FAN_EVENT_INFO_TYPE_FID) continue;
        if (header.len < kFidHeader + sizeof(file_handle)) continue;
        const char* handle = record + kFidHeader;
        const auto handleBytes = loadAt<std::uint32_t>(handle + offsetof(file_handle, handle_bytes));
        if (handleBytes > header.len - kFidHeader - sizeof(file_handle)) continue;
        const auto fsid = loadAt<FileSystemID>(record + offsetof(fanotify_event_info_fid, fsid));
        // What it names, then the handle's type and bytes without its length field.
        std::array<char, 1 + sizeof(int) + MAX_HANDLE_SZ> key;
        if (handleBytes > MAX_HANDLE_SZ) continue;
        key[0] = folder ? kFolderKey : kFileKey;
        std::memcpy(key.data() + 1, handle + offsetof(file_handle, handle_type), sizeof(int) + handleBytes);
        pending.record(fileSystemKey(fsid), std::string_view(key.data(), 1 + sizeof(int) + handleBytes),
                       nextIDLocked());
        // A folder moved or removed changes the paths of every folder below
        // it, which the kernel does not name.
        if ((mask & FAN_ONDIR) && (mask & (FAN_MOVED_FROM | FAN_MOVED_TO | FAN_DELETE)))
            forgetPathsLocked(fileSystemKey(fsid));
        return;
    }
    markDroppedLocked();  // an event that names nothing
}

bool FanotifyChangeJournal::State::markLocked(const std::string& canonical, std::uint64_t& fileSystem) {
    if (fault::check(fault::Operation::open, canonical) != 0) return false;
    Fd dir(::open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) return false;
    struct statfs fs {};
    if (::fstatfs(dir.get(), &fs) != 0) return false;
    FileSystemID fsid;
    std::memcpy(fsid.data(), &fs.f_fsid, sizeof fsid);
    if (!handlesOpen(dir.get())) return false;
    if (::fanotify_mark(notifications.get(), FAN_MARK_ADD | FAN_MARK_FILESYSTEM, kMask, dir.get(), nullptr) != 0)
        return false;
    fileSystem = fileSystemKey(fsid);
    auto marked = std::find_if(fileSystems.begin(), fileSystems.end(),
                               [&](const Marked& m) { return m.fileSystem == fileSystem; });
    if (marked == fileSystems.end()) {
        marked = fileSystems.insert(fileSystems.end(), Marked{fileSystem, {}});
        if (auto top = mountRootOf(canonical)) marked->folders.push_back(std::move(*top));
    }
    if (std::find(marked->folders.begin(), marked->folders.end(), canonical) == marked->folders.end())
        marked->folders.push_back(canonical);
    return true;
}

void FanotifyChangeJournal::State::keepPathLocked(std::uint64_t fileSystem, std::uint64_t epoch, const std::string& key,
                                                  const std::string& path) {
    auto& paths = known[fileSystem];
    if (paths.epoch != epoch) return;  // a folder moved while it was looked up
    // Counted as the pending set counts: nodes, keys and paths beyond their strings.
    const std::size_t bytes = 64 + key.size() + path.size();
    if (bytes > maxKnownBytes) return;
    if (paths.bytes + bytes > maxKnownBytes) {
        paths.byKey.clear();
        paths.bytes = 0;
    }
    if (paths.byKey.try_emplace(key, path).second) paths.bytes += bytes;
}

void FanotifyChangeJournal::State::checkRootLocked(const std::string& canonical, Watched& watched) {
    auto now = identityOf(canonical);
    if (now == watched.identity) return;
    watched.identity = now;
    watched.changedAt = nextIDLocked();
    forgetPathsLocked(watched.fileSystem);
    // A file system mounted again lost its mark with the old mount.
    if (now) markLocked(canonical, watched.fileSystem);
}

std::unique_ptr<FanotifyChangeJournal> FanotifyChangeJournal::start(std::size_t maxPendingBytes) {
    // Events name only the folder, not the entry: repeats in one folder are
    // then the same event, which the kernel merges while it is queued.
    Fd notifications(::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DIR_FID | FAN_CLOEXEC | FAN_NONBLOCK,
                                     O_RDONLY | O_CLOEXEC | O_LARGEFILE));
    if (!notifications) return nullptr;
    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) return nullptr;
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return nullptr;

    auto state = std::make_unique<State>(maxPendingBytes);
    state->notifications = std::move(notifications);
    state->wake = std::move(wake);
    state->owner = ::getpid();
    state->base = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
    State* raw = state.get();
    try {
        state->reader = std::thread([raw] { raw->readUntilStopped(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return std::unique_ptr<FanotifyChangeJournal>(new FanotifyChangeJournal(std::move(state)));
}

FanotifyChangeJournal::FanotifyChangeJournal(std::unique_ptr<State> state) : m_state(std::move(state)) {}

FanotifyChangeJournal::~FanotifyChangeJournal() {
    if (::getpid() != m_state->owner) {
        // A forked copy of the process has no reader thread to stop.
        m_state->reader.detach();
        return;
    }
    const std::uint64_t one = 1;
    while (::write(m_state->wake.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    m_state->reader.join();
}

std::uint64_t FanotifyChangeJournal::currentEventID() const {
    std::lock_guard guard(m_state->mutex);
    m_state->drainLocked();
    return m_state->currentLocked();
}

FanotifyChangeJournal::Pending FanotifyChangeJournal::pending() const {
    std::lock_guard guard(m_state->mutex);
    m_state->drainLocked();
    return Pending{m_state->pending.folderCount(), m_state->pending.bytes()};
}

void FanotifyChangeJournal::watch(const std::string& root) const {
    const auto canonical = canonicalRoot(root);
    if (!canonical) return;
    State& s = *m_state;
    std::lock_guard guard(s.mutex);
    s.drainLocked();
    if (auto known = s.roots.find(*canonical); known != s.roots.end()) {
        s.checkRootLocked(*canonical, known->second);
        return;
    }
    std::uint64_t fileSystem = 0;
    if (!identityOf(*canonical) || !s.markLocked(*canonical, fileSystem)) return;
    // A new id: one taken before the mark may miss what happened meanwhile.
    s.roots.emplace(*canonical, State::Watched{s.nextIDLocked(), identityOf(*canonical), 0, fileSystem});
}

bool FanotifyChangeJournal::replay(std::uint64_t since, const std::string& root, double timeout,
                                   const Sink& sink) const {
    const auto canonical = canonicalRoot(root);
    if (!canonical) return false;
    const std::string given = withoutTrailingSlashes(root);
    std::vector<ReplayedEvent> replayed;
    PendingFolderSet::Since changed;
    std::vector<std::string> mountFolders;
    std::uint64_t fileSystem = 0;
    std::uint64_t epoch = 0;
    std::vector<std::string> folders;  // canonical paths, known or looked up
    std::vector<const std::string*> unknown;  // handles to look up
    {
        State& s = *m_state;
        std::lock_guard guard(s.mutex);
        s.drainLocked();
        const auto watched = s.roots.find(*canonical);
        // Nothing is known from before the root was watched, nor of an id
        // this journal never gave (another process's).
        if (watched == s.roots.end() || since < watched->second.since || since > s.currentLocked()) return false;
        s.checkRootLocked(*canonical, watched->second);
        fileSystem = watched->second.fileSystem;
        if (since < s.droppedThrough) {
            replayed.push_back({std::nullopt, kKernelDropped});
        } else if (since < watched->second.changedAt) {
            replayed.push_back({std::nullopt, kRootChanged});
        } else {
            changed = s.pending.changedSince(fileSystem, since);
            epoch = s.pathsEpochLocked(fileSystem);
            const auto& known = s.known[fileSystem].byKey;
            for (const auto& handle : changed.handles) {
                if (const auto it = known.find(handle); it != known.end())
                    folders.push_back(it->second);
                else
                    unknown.push_back(&handle);
            }
            if (!unknown.empty())
                for (const auto& marked : s.fileSystems)
                    if (marked.fileSystem == fileSystem) mountFolders = marked.folders;
        }
    }
    // Paths are looked up now, outside the lock, for the folders asked about only.
    if (changed.everywhere) {
        replayed.push_back({given, kMustScanSubDirs});
    } else if (!changed.handles.empty()) {
        bool lost = false;
        std::vector<std::pair<const std::string*, std::size_t>> found;  // handle, index in folders
        if (!unknown.empty()) {
            const Fd mount = openFileSystem(mountFolders, fileSystem);
            for (const std::string* handle : unknown) {
                Resolution folder = resolve(mount, *handle);
                if (folder.outcome == Outcome::unknown) {
                    lost = true;
                    break;
                }
                // A folder removed since: its removal is an event of its parent.
                if (folder.outcome != Outcome::folder) continue;
                // A file's folder is not kept: moving a file names no folder.
                if ((*handle)[0] == kFolderKey) found.emplace_back(handle, folders.size());
                folders.push_back(std::move(folder.path));
            }
        }
        if (lost) {
            replayed.assign(1, {std::nullopt, kKernelDropped});
        } else {
            if (!found.empty()) {
                State& s = *m_state;
                std::lock_guard guard(s.mutex);
                s.drainLocked();  // a move that raced the look-up is seen now, or forgets these later
                for (const auto& [handle, index] : found) s.keepPathLocked(fileSystem, epoch, *handle, folders[index]);
            }
            for (const auto& folder : folders)
                if (isSameOrBelow(folder, *canonical)) replayed.push_back({rebased(folder, *canonical, given), 0});
        }
    }
    replayed.push_back({std::nullopt, kHistoryDone});
    deliver(std::move(replayed), timeout, sink);
    return true;
}

}  // namespace dravik
