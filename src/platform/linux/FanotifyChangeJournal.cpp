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
#include "platform/linux/Fd.h"

namespace dravik {
namespace {

// Every change of a folder's entries or of an entry's size or dates.
constexpr std::uint64_t kMask =
    FAN_CREATE | FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO | FAN_MODIFY | FAN_ATTRIB | FAN_ONDIR;
// The events that can take a folder away from its path.
constexpr std::uint64_t kNameChanges = FAN_CREATE | FAN_DELETE | FAN_MOVED_FROM | FAN_MOVED_TO;

constexpr std::size_t kReadBufferBytes = 64 * 1024;
constexpr std::string_view kDeletedSuffix = " (deleted)";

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
    explicit HandleBuffer(std::string_view bytes) : m_words((bytes.size() + 7) / 8) {
        std::memcpy(m_words.data(), bytes.data(), bytes.size());
    }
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

}  // namespace

struct FanotifyChangeJournal::State {
    struct Watched {
        std::uint64_t since = 0;  // the id when recording of the root began
        std::optional<RootIdentity> identity;
        std::uint64_t changedAt = 0;  // the id of the last change of the root itself
    };
    struct Marked {
        FileSystemID fsid{};
        // Folders of the file system to open its handles through, its mount
        // root first: any of them may have been moved away since.
        std::vector<std::string> folders;
    };
    enum class Outcome { folder, gone, unknown };
    struct Resolution {
        Outcome outcome = Outcome::unknown;
        std::string path;
    };
    // What one drain learnt once: handles resolved and file systems opened.
    struct DrainScope {
        std::map<std::string, Resolution, std::less<>> resolved;
        std::map<FileSystemID, Fd> mounts;
    };

    Fd notifications;
    Fd wake;  // eventfd that stops the reader
    pid_t owner = 0;
    std::uint64_t base = 0;
    std::size_t maxFolders = kMaxFolders;
    std::thread reader;

    std::mutex mutex;
    // Guarded by mutex.
    std::uint64_t count = 0;           // events numbered so far
    std::uint64_t droppedThrough = 0;  // replays since an earlier id have lost events
    // Each folder whose entries changed (canonical path) once, with the id
    // of its newest change: a replay since an id needs no more, and a busy
    // folder takes one entry however often it changes.
    std::unordered_map<std::string, std::uint64_t> newestChange;
    std::map<std::uint64_t, std::string_view> byID;  // views into newestChange's keys
    std::vector<Marked> fileSystems;
    std::map<std::string, Watched> roots;  // by canonical path
    std::vector<char> buffer = std::vector<char>(kReadBufferBytes);

    std::uint64_t currentLocked() const { return base + count; }
    std::uint64_t nextIDLocked() { return base + ++count; }
    void markDroppedLocked() { droppedThrough = nextIDLocked(); }

    void readUntilStopped();
    void drainLocked();
    void parseLocked(const char* data, std::size_t length, DrainScope& scope);
    void recordLocked(const char* info, std::size_t length, std::uint64_t mask, DrainScope& scope);
    Resolution resolveLocked(const FileSystemID& fsid, std::string_view handle, DrainScope& scope);
    void storeLocked(const std::string& folder, std::string_view name, std::uint64_t mask);
    bool markLocked(const std::string& canonical);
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
    DrainScope scope;
    std::size_t taken = 0;
    while (taken < pending) {
        const ssize_t got = ::read(notifications.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;  // EAGAIN: nothing left
        parseLocked(buffer.data(), static_cast<std::size_t>(got), scope);
        taken += static_cast<std::size_t>(got);
    }
}

void FanotifyChangeJournal::State::parseLocked(const char* data, std::size_t length, DrainScope& scope) {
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
        recordLocked(event + meta.metadata_len, meta.event_len - meta.metadata_len, meta.mask, scope);
    }
}

void FanotifyChangeJournal::State::recordLocked(const char* info, std::size_t length, std::uint64_t mask,
                                                DrainScope& scope) {
    constexpr std::size_t kFidHeader = sizeof(fanotify_event_info_fid);
    std::size_t at = 0;
    bool recorded = false;
    while (length - at >= sizeof(fanotify_event_info_header)) {
        const auto header = loadAt<fanotify_event_info_header>(info + at);
        if (header.len < sizeof header || header.len > length - at) break;
        const char* record = info + at;
        at += header.len;
        const bool named = header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME ||
                           header.info_type == FAN_EVENT_INFO_TYPE_OLD_DFID_NAME ||
                           header.info_type == FAN_EVENT_INFO_TYPE_NEW_DFID_NAME;
        if (!named && header.info_type != FAN_EVENT_INFO_TYPE_DFID) continue;
        if (header.len < kFidHeader + sizeof(file_handle)) continue;
        const auto fsid = loadAt<FileSystemID>(record + offsetof(fanotify_event_info_fid, fsid));
        const char* handle = record + kFidHeader;
        const auto handleBytes = loadAt<std::uint32_t>(handle + offsetof(file_handle, handle_bytes));
        if (handleBytes > header.len - kFidHeader - sizeof(file_handle)) continue;
        const std::size_t handleLength = sizeof(file_handle) + handleBytes;
        std::string_view name;
        if (named) {
            const char* start = handle + handleLength;
            name = std::string_view(start, ::strnlen(start, header.len - kFidHeader - handleLength));
        }
        const Resolution folder = resolveLocked(fsid, std::string_view(handle, handleLength), scope);
        recorded = true;
        switch (folder.outcome) {
            case Outcome::folder:
                storeLocked(folder.path, name, mask);
                break;
            case Outcome::gone:
                // The folder was removed since: its removal is an event of
                // its parent, which tells the same story.
                break;
            case Outcome::unknown:
                markDroppedLocked();
                break;
        }
    }
    if (!recorded) markDroppedLocked();  // an event that names no folder
}

FanotifyChangeJournal::State::Resolution FanotifyChangeJournal::State::resolveLocked(const FileSystemID& fsid,
                                                                                     std::string_view handle,
                                                                                     DrainScope& scope) {
    std::string key(reinterpret_cast<const char*>(fsid.data()), sizeof fsid);
    key.append(handle);
    if (auto known = scope.resolved.find(key); known != scope.resolved.end()) return known->second;
    Resolution& result = scope.resolved[key];

    auto mount = scope.mounts.find(fsid);
    if (mount == scope.mounts.end()) {
        // Opened for this drain only: an open folder would keep the volume
        // from being unmounted.
        Fd opened;
        const auto marked = std::find_if(fileSystems.begin(), fileSystems.end(),
                                         [&](const Marked& m) { return m.fsid == fsid; });
        for (std::size_t i = 0; marked != fileSystems.end() && i < marked->folders.size() && !opened; ++i) {
            opened.reset(::open(marked->folders[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct statfs fs {};
            if (opened && (::fstatfs(opened.get(), &fs) != 0 || std::memcmp(&fs.f_fsid, fsid.data(), sizeof fsid) != 0))
                opened.reset();
        }
        mount = scope.mounts.emplace(fsid, std::move(opened)).first;
    }
    if (!mount->second) return result;

    HandleBuffer copy(handle);
    Fd folder(::open_by_handle_at(mount->second.get(), copy.handle(), O_PATH | O_CLOEXEC));
    if (!folder) {
        if (errno == ESTALE || errno == ENOENT) result.outcome = Outcome::gone;
        return result;
    }
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0) return result;
    if (st.st_nlink == 0) {
        result.outcome = Outcome::gone;
        return result;
    }
    char link[PATH_MAX + 1];
    const std::string proc = "/proc/self/fd/" + std::to_string(folder.get());
    const ssize_t size = ::readlink(proc.c_str(), link, sizeof link);
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof link || link[0] != '/') return result;
    std::string path(link, static_cast<std::size_t>(size));
    if (path.ends_with(kDeletedSuffix)) {
        result.outcome = Outcome::gone;
        return result;
    }
    result.outcome = Outcome::folder;
    result.path = std::move(path);
    return result;
}

void FanotifyChangeJournal::State::storeLocked(const std::string& folder, std::string_view name, std::uint64_t mask) {
    const std::uint64_t id = nextIDLocked();
    auto [entry, added] = newestChange.try_emplace(folder, id);
    if (!added) {
        byID.erase(entry->second);
        entry->second = id;
    }
    byID.emplace(id, entry->first);
    if (byID.size() > maxFolders) {
        // The oldest entry goes: replays since before it would miss it.
        const auto oldest = byID.begin();
        droppedThrough = std::max(droppedThrough, oldest->first);
        newestChange.erase(std::string(oldest->second));
        byID.erase(oldest);
    }
    if (name.empty() || (mask & kNameChanges) == 0) return;
    std::string named = folder == "/" ? std::string() : folder;
    named += '/';
    named += name;
    for (auto& [root, watched] : roots)
        if (isSameOrBelow(root, named)) watched.changedAt = id;
}

bool FanotifyChangeJournal::State::markLocked(const std::string& canonical) {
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
    auto marked =
        std::find_if(fileSystems.begin(), fileSystems.end(), [&](const Marked& m) { return m.fsid == fsid; });
    if (marked == fileSystems.end()) {
        marked = fileSystems.insert(fileSystems.end(), Marked{fsid, {}});
        if (auto top = mountRootOf(canonical)) marked->folders.push_back(std::move(*top));
    }
    if (std::find(marked->folders.begin(), marked->folders.end(), canonical) == marked->folders.end())
        marked->folders.push_back(canonical);
    return true;
}

void FanotifyChangeJournal::State::checkRootLocked(const std::string& canonical, Watched& watched) {
    auto now = identityOf(canonical);
    if (now == watched.identity) return;
    watched.identity = now;
    watched.changedAt = nextIDLocked();
    // A file system mounted again lost its mark with the old mount.
    if (now) markLocked(canonical);
}

std::unique_ptr<FanotifyChangeJournal> FanotifyChangeJournal::start(std::size_t maxFolders) {
    Fd notifications(::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_DFID_NAME | FAN_CLOEXEC | FAN_NONBLOCK,
                                     O_RDONLY | O_CLOEXEC | O_LARGEFILE));
    if (!notifications) return nullptr;
    Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) return nullptr;
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return nullptr;

    auto state = std::make_unique<State>();
    state->notifications = std::move(notifications);
    state->wake = std::move(wake);
    state->owner = ::getpid();
    state->base = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
    state->maxFolders = std::max<std::size_t>(maxFolders, 1);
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
    if (!identityOf(*canonical) || !s.markLocked(*canonical)) return;
    // A new id: one taken before the mark may miss what happened meanwhile.
    s.roots.emplace(*canonical, State::Watched{s.nextIDLocked(), identityOf(*canonical), 0});
}

bool FanotifyChangeJournal::replay(std::uint64_t since, const std::string& root, double timeout,
                                   const Sink& sink) const {
    const auto canonical = canonicalRoot(root);
    if (!canonical) return false;
    const std::string given = withoutTrailingSlashes(root);
    std::vector<ReplayedEvent> replayed;
    {
        State& s = *m_state;
        std::lock_guard guard(s.mutex);
        s.drainLocked();
        const auto watched = s.roots.find(*canonical);
        // Nothing is known from before the root was watched, nor of an id
        // this journal never gave (another process's).
        if (watched == s.roots.end() || since < watched->second.since || since > s.currentLocked()) return false;
        s.checkRootLocked(*canonical, watched->second);
        if (since < s.droppedThrough) {
            replayed.push_back({std::nullopt, kKernelDropped});
        } else if (since < watched->second.changedAt) {
            replayed.push_back({std::nullopt, kRootChanged});
        } else {
            for (auto change = s.byID.upper_bound(since); change != s.byID.end(); ++change)
                if (isSameOrBelow(change->second, *canonical))
                    replayed.push_back({rebased(change->second, *canonical, given), 0});
        }
    }
    replayed.push_back({std::nullopt, kHistoryDone});
    deliver(std::move(replayed), timeout, sink);
    return true;
}

}  // namespace dravik
