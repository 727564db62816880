/*
 * Presents files with transparent compression on a Linux file system that has none, and lets a
 * test script failures and crashes. A compressed file is really an ordinary file whose data is the
 * resource fork, with its header and compressed flag in hidden attributes; status, reads and
 * attribute calls translate between the two views. A call usually passes enter() first, which
 * counts it and may fail it or end the process. Calls by path then pass beneath(), which confines
 * them to the root, and what remains goes to the system's store.
 */
#include "EmulatedDecmpfsStore.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "codec/Decmpfs.h"
#include "platform/FileFlags.h"

namespace dravik::test {
namespace {

// Where the emulation keeps what a file system with compression keeps
// beside the data; never shown through the store.
constexpr std::string_view kHiddenPrefix = "dravik-emulation.";
// The header's bytes as they were written; they are parsed only when a size or the contents are
// needed.
constexpr std::string_view kHiddenHeader = "dravik-emulation.header";
constexpr std::string_view kHiddenFlags = "dravik-emulation.flags";
// Marks that the file's real data is the resource fork. Its value is not read back, only whether
// it exists.
constexpr std::string_view kHiddenFork = "dravik-emulation.fork";

// Calls made on this store directly skip the hooks and see the hidden attributes.
const CompressedFileStore& real() { return CompressedFileStore::system(); }

bool isHidden(std::string_view name) { return name.starts_with(kHiddenPrefix); }
bool isHeader(std::string_view name) { return name == decmpfs::kHeaderAttribute; }
bool isFork(std::string_view name) { return name == decmpfs::kResourceForkAttribute; }

// Four bytes, lowest first; flagsOf() reads them back the same way.
std::string flagWord(std::uint32_t flags) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(flags >> (8 * i));
    return out;
}

std::uint32_t flagsOf(const std::optional<std::string>& word) {
    // A missing word, or one of another length, counts as no flags.
    if (!word || word->size() != 4) return 0;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>((*word)[i]);
    return v;
}

// The emulated state of one file, read from its hidden attributes.
struct Emulation {
    // Set by the first write to the fork. From then on the file's own data is presented as empty.
    bool holdsFork = false;
    std::optional<std::string> header;
    std::uint32_t flags = 0;

    bool compressed() const { return (flags & FileFlag::userCompressed) != 0; }

    // Takes the reader as a parameter, so the same code serves an open file and a path. Errors are
    // dropped: an attribute that cannot be read counts as absent.
    template <class Get>
    static Emulation read(Get get) {
        Emulation e;
        int error = 0;
        e.holdsFork = get(kHiddenFork, &error).has_value();
        e.header = get(kHiddenHeader, &error);
        e.flags = flagsOf(get(kHiddenFlags, &error));
        return e;
    }

    // Turns the real inode's status into the presented one. A real file of 3000 bytes whose header
    // says 200000 shows size 0 while only the fork is there, and 200000 with the flag set.
    void apply(FileStatus& status) const {
        if (status.type != FileType::regular) return;
        // Asked before holdsFork, because a compressed file written through this store normally
        // holds a fork as well and must show the header's size.
        if (compressed()) {
            status.flags |= FileFlag::userCompressed;
            const auto parsed = header ? decmpfs::Header::parse(*header) : std::nullopt;
            // The header's size is unsigned 64-bit, so it is capped to fit the signed field. A
            // missing or unreadable header gives 0.
            status.size = parsed ? static_cast<std::int64_t>(std::min<std::uint64_t>(parsed->size, INT64_MAX)) : 0;
        } else if (holdsFork) {
            status.size = 0;  // the data fork is empty; the bytes are the fork's
        }
    }
};

// The path of the entry `name` of an open folder, reached through the
// folder's descriptor (the kernel's own link to it), so that the path calls
// the emulation makes land in that folder whatever its path names now.
std::string entryThrough(const DirectoryHandle& folder, std::string_view name) {
    return "/proc/self/fd/" + std::to_string(folder.descriptor()) + "/" + std::string(name);
}

// One listing first: a file without hidden attributes (most files a
// listing meets) then costs one call instead of three.
Emulation emulationAt(const std::string& path) {
    char names[1024];
    const ssize_t listed = ::llistxattr(path.c_str(), names, sizeof names);
    // The raw list has a namespace before each name and a zero byte after it, so the prefix is
    // searched for anywhere in it. A list too long for the buffer makes the call fail, and the
    // three reads below then decide.
    if (listed >= 0 && std::string_view(names, static_cast<std::size_t>(listed)).find(kHiddenPrefix) ==
                           std::string_view::npos)
        return {};
    return Emulation::read([&](std::string_view name, int* error) {
        return real().attributeNoFollow(path, name, 64, error);
    });
}

}  // namespace

// One file through the store: the real file's descriptor, presented.
class EmulatedDecmpfsStore::EmulatedFile final : public CompressedFileStore::File {
public:
    EmulatedFile(std::unique_ptr<File> inner, std::string path, const EmulatedDecmpfsStore& store)
        : m_inner(std::move(inner)), m_path(std::move(path)), m_store(store) {}

    // Hands the status it just took to emulation(), which saves a second status call.
    std::optional<FileStatus> status(int* error) override {
        if (int e = m_store.enter(Call::status, m_path)) return failed<FileStatus>(error, e);
        auto status = m_inner->status(error);
        if (status) emulation(&*status).apply(*status);
        return status;
    }

    // Serves three cases: an ordinary file reads through, one that only holds a fork reads as
    // empty, and a compressed one is decoded chunk by chunk. As with pread, an offset at or past
    // the end gives 0.
    long read(void* buffer, std::size_t size, std::int64_t offset, int* error) override {
        if (int e = m_store.enter(Call::read, m_path)) {
            if (error) *error = e;
            return -1;
        }
        const Emulation e = emulation();
        if (!e.compressed()) return e.holdsFork ? 0 : m_inner->read(buffer, size, offset, error);
        // The fork is loaded by the first read that needs it and serves later ones. After a failed
        // load m_fork is empty, so the next read tries again.
        if (!m_fork && !loadFork(e)) {
            if (error) *error = EIO;
            return -1;
        }
        const auto total = static_cast<std::int64_t>(m_fork->size());
        if (offset < 0) {
            if (error) *error = EINVAL;
            return -1;
        }
        std::size_t done = 0;
        while (done < size && offset + static_cast<std::int64_t>(done) < total) {
            const std::uint64_t at = static_cast<std::uint64_t>(offset) + done;
            // Finds the chunk that holds the position. A read that starts 10 bytes into the third
            // chunk gets k = 2 and within = 10.
            const std::uint64_t k = at / decmpfs::kChunkSize;
            const auto n = m_fork->decodeChunk(k, m_chunk.data());
            if (!n) {
                if (error) *error = EIO;
                return -1;
            }
            const std::size_t within = static_cast<std::size_t>(at - k * decmpfs::kChunkSize);
            // Takes no more than the buffer has room for or the chunk has left. A read that
            // crosses into the next chunk goes round again and starts there with within = 0.
            const std::size_t take = std::min(size - done, *n - within);
            std::memcpy(static_cast<char*>(buffer) + done, m_chunk.data() + within, take);
            done += take;
        }
        return static_cast<long>(done);
    }

    void noCache() override { m_inner->noCache(); }

    std::optional<std::size_t> attributeSize(std::string_view name, int* error) override {
        // Goes through attribute(), so the size follows the same hiding rules and the call counts
        // as one attribute call.
        auto value = attribute(name, error);
        if (!value) return std::nullopt;
        return value->size();
    }

    int write(const void* buffer, std::size_t size, std::int64_t offset) override {
        if (int e = m_store.enter(Call::write, m_path)) return e;
        if (emulation().holdsFork) return EINVAL;  // the data holds the fork
        return m_inner->write(buffer, size, offset);
    }

    int writeResourceFork(std::string_view bytes, std::uint64_t position) override {
        if (int e = m_store.enter(Call::resourceFork, m_path)) return e;
        // The end of the write must stay below the limit; reaching it exactly is refused too.
        if (position + bytes.size() >= decmpfs::kForkLimit) return EFBIG;
        int error = 0;
        if (!emulation().holdsFork) {
            const auto status = m_inner->status(&error);
            if (!status) return error;
            if (status->size != 0) return EINVAL;  // a data fork of its own already
            // Only its presence counts; naming the inode keeps the hidden
            // attributes of two files from ever holding the same bytes, so
            // ext4 never trades a file's attribute block for a shared one,
            // which would free that block (and, mounted with discard,
            // discard it synchronously) in the middle of a write.
            if (int e = m_inner->setAttribute(kHiddenFork, std::to_string(status->inode))) return e;
        }
        // The marker is in place before the first fork byte, so these bytes are at no time
        // presented as the file's own data. Stopped in between, the file is merely empty and
        // marked.
        return m_inner->write(bytes.data(), bytes.size(), static_cast<std::int64_t>(position));
    }

    // Only stores the bytes. The file still reads as uncompressed until setFlags() sets the
    // compressed flag.
    int writeCompressionHeader(std::string_view header) override {
        if (int e = m_store.enter(Call::header, m_path)) return e;
        return m_inner->setAttribute(kHiddenHeader, header);
    }

    std::optional<std::vector<std::string>> attributeNames(int* error) override {
        if (int e = m_store.enter(Call::attributes, m_path)) return failed<std::vector<std::string>>(error, e);
        auto names = m_inner->attributeNames(error);
        if (!names) return std::nullopt;
        // The inner file lists the hidden attributes like any others, so they are taken out here.
        std::erase_if(*names, [](const std::string& name) { return isHidden(name); });
        const Emulation e = emulation();
        // The header and fork are listed under their presented names only while the file is not
        // compressed, to agree with attribute(), which answers ENODATA for both afterwards.
        if (!e.compressed()) {
            if (e.header) names->emplace_back(decmpfs::kHeaderAttribute);
            if (e.holdsFork) names->emplace_back(decmpfs::kResourceForkAttribute);
        }
        return names;
    }

    std::optional<std::string> attribute(std::string_view name, int* error) override {
        if (int e = m_store.enter(Call::attributes, m_path)) return failed<std::string>(error, e);
        // The same answer as for an attribute that does not exist, so a caller cannot tell that
        // the name is in use.
        if (isHidden(name)) return failed<std::string>(error, ENODATA);
        if (!isHeader(name) && !isFork(name)) return m_inner->attribute(name, error);
        const Emulation e = emulation();
        if (e.compressed()) return failed<std::string>(error, ENODATA);
        if (isHeader(name)) return e.header ? e.header : failed<std::string>(error, ENODATA);
        if (!e.holdsFork) return failed<std::string>(error, ENODATA);
        // The fork's value is the whole of the file's real data.
        return wholeData(error);
    }

    // Header and fork are passed on before enter() is called, so each is counted once and fails
    // under its own kind of call, not as setAttribute.
    int setAttribute(std::string_view name, std::string_view value) override {
        if (isHeader(name)) return writeCompressionHeader(value);
        if (isFork(name)) return writeResourceFork(value, 0);
        // The name goes along as the detail, so a matcher can fail one attribute and let the
        // others pass.
        if (int e = m_store.enter(Call::setAttribute, m_path, name)) return e;
        if (isHidden(name)) return EPERM;
        return m_inner->setAttribute(name, value);
    }

    int removeAttribute(std::string_view name) override {
        if (int e = m_store.enter(Call::removeAttribute, m_path)) return e;
        if (isHidden(name)) return ENODATA;
        if (isHeader(name)) return m_inner->removeAttribute(kHiddenHeader);
        // The fork is the file's data and not an attribute that could be dropped, so its removal
        // is refused.
        if (isFork(name)) return ENOTSUP;
        return m_inner->removeAttribute(name);
    }

    int accessControl(std::optional<std::string>& text) override {
        if (int e = m_store.enter(Call::accessControl, m_path)) return e;
        return m_inner->accessControl(text);
    }
    int setAccessControl(const std::string& text) override {
        if (int e = m_store.enter(Call::setAccessControl, m_path)) return e;
        return m_inner->setAccessControl(text);
    }
    int setGroup(std::uint32_t group) override {
        if (int e = m_store.enter(Call::setOwnership, m_path)) return e;
        return m_inner->setGroup(group);
    }

    // The compressed flag is the emulation's; the others are the inode's.
    int setFlags(std::uint32_t flags) override {
        if (int e = m_store.enter(Call::setFlags, m_path)) return e;
        // The compressed bit is masked out before the real inode sees the flags; it goes into the
        // hidden word below.
        if (int e = m_inner->setFlags(flags & ~FileFlag::userCompressed)) return e;
        if (flags & FileFlag::userCompressed) return m_inner->setAttribute(kHiddenFlags, flagWord(FileFlag::userCompressed));
        const int e = m_inner->removeAttribute(kHiddenFlags);
        // Clearing the flag on a file that never had it is a success.
        return e == ENODATA ? 0 : e;
    }

    int setMode(std::uint32_t mode) override {
        if (int e = m_store.enter(Call::setMode, m_path)) return e;
        return m_inner->setMode(mode);
    }
    int setTimes(UnixTimestamp accessed, UnixTimestamp modified) override {
        if (int e = m_store.enter(Call::setTimes, m_path)) return e;
        return m_inner->setTimes(accessed, modified);
    }
    int setCreationDate(UnixTimestamp created) override {
        // Shares its hook with setTimes(), so a failure scripted for one hits the other as well.
        if (int e = m_store.enter(Call::setTimes, m_path)) return e;
        return m_inner->setCreationDate(created);
    }
    int barrier() override {
        if (int e = m_store.enter(Call::barrier, m_path)) return e;
        return m_inner->barrier();
    }

    // For the store's own barrier(), which hands the real files on as a group.
    File& inner() { return *m_inner; }
    const std::string& path() const { return m_path; }

private:
    // Sets the error when the caller asked for one and returns the empty result, so a refusal fits
    // in one statement.
    template <class T>
    static std::optional<T> failed(int* error, int e) {
        if (error) *error = e;
        return std::nullopt;
    }

    // The hidden state, read again only when the status-change time has
    // moved: every change of an attribute moves it (to the nanosecond once
    // it has been looked at), so one status call stands in for three
    // attribute reads. `known` is a status just taken, when there is one.
    Emulation emulation(const FileStatus* known = nullptr) {
        int error = 0;
        std::optional<FileStatus> taken;
        // When the status cannot be taken, known stays null and the attributes are read without
        // the cache.
        if (!known && (taken = m_inner->status(&error))) known = &*taken;
        if (known && m_emulation && m_emulationChange == known->changedTime) return *m_emulation;
        // Read after the time was taken: a change in between only makes
        // the next call read again.
        const Emulation read =
            Emulation::read([&](std::string_view name, int* e) { return m_inner->attribute(name, e); });
        // Without a change time the result could not be checked for age later, so nothing is kept
        // then.
        m_emulation.reset();
        if (known) {
            m_emulation = read;
            m_emulationChange = known->changedTime;
        }
        return read;
    }

    std::optional<std::string> wholeData(int* error) {
        const auto status = m_inner->status(error);
        if (!status) return std::nullopt;
        std::string data(static_cast<std::size_t>(status->size), '\0');
        std::size_t done = 0;
        while (done < data.size()) {
            const long n = m_inner->read(data.data() + done, data.size() - done, static_cast<std::int64_t>(done), error);
            if (n < 0) return std::nullopt;
            // The file became shorter after its size was taken; the result is cut to what was
            // read.
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        data.resize(done);
        return data;
    }

    // The whole fork, checked once against the header before any chunk is
    // decoded; kept for the reads that follow.
    bool loadFork(const Emulation& e) {
        // The header gives the uncompressed size that the fork is checked against, so without a
        // readable header there is nothing to decode.
        const auto header = e.header ? decmpfs::Header::parse(*e.header) : std::nullopt;
        if (!header) return false;
        int error = 0;
        auto data = wholeData(&error);
        if (!data) return false;
        // Must be stored before the parse, since the fork only views these bytes. They have to
        // stay unchanged for as long as m_fork is used.
        m_forkBytes = std::move(*data);
        m_fork = decmpfs::Fork::parse(m_forkBytes, header->size);
        m_chunk.resize(decmpfs::kChunkSize);
        return m_fork.has_value();
    }

    std::unique_ptr<File> m_inner;
    // The path the file was opened by, used for the hooks. Data goes through m_inner, so after a
    // rename the scripted failures still match the old path.
    std::string m_path;
    // A reference only: the store must outlive the files it hands out.
    const EmulatedDecmpfsStore& m_store;
    std::string m_forkBytes;
    std::optional<decmpfs::Fork> m_fork;  // views m_forkBytes
    // Room for one decoded chunk, sized by loadFork().
    std::vector<std::uint8_t> m_chunk;
    std::optional<Emulation> m_emulation;  // as of m_emulationChange
    UnixTimestamp m_emulationChange;
};

// Listings of the real folders, with the compressed flag presented.
class EmulatedDecmpfsStore::Directories final : public DirectorySource {
public:
    // Keeps only the reference, so it can be built while the store itself is still under
    // construction.
    explicit Directories(const EmulatedDecmpfsStore& store) : m_store(store) {}

    // A real open folder together with the path it was opened by. The hidden state of an entry is
    // looked up by that path and the entry's name.
    class Folder final : public Directory {
    public:
        Folder(std::unique_ptr<Directory> inner, std::string path, const EmulatedDecmpfsStore& store)
            : inner(std::move(inner)), path(std::move(path)), m_store(store) {}
        long readBatch(char* buffer, std::size_t size, int* error) override {
            return inner->readBatch(buffer, size, error);
        }
        bool parseEntry(const char* filled, std::size_t filledBytes, std::size_t offset,
                        DirectoryEntryRecord& out) override {
            if (!inner->parseEntry(filled, filledBytes, offset, out)) return false;
            // Only the flags are added to a listed record; its other fields stay as the real
            // folder gave them. statEntry() applies the full emulation, size included. Entries
            // with an error are left alone.
            if (out.error == 0 && out.objectType == DirectoryObjectType::regular)
                out.flags |= emulationAt(path + "/" + std::string(out.name)).flags;
            return true;
        }
        std::optional<FileStatus> statEntry(std::string_view name, int* error) override {
            auto status = inner->statEntry(name, error);
            if (status) m_store.present(path + "/" + std::string(name), *status);
            return status;
        }
        // Emulation changes regular files only, so the folder's own status passes through.
        std::optional<FileStatus> status(int* error) override { return inner->status(error); }

        // Public because openBeneath() has to unwrap the base folder to reach the real one.
        std::unique_ptr<Directory> inner;
        std::string path;

    private:
        const EmulatedDecmpfsStore& m_store;
    };

    std::unique_ptr<Directory> open(const std::string& path, int* error) const override {
        // The hook comes before the root check, so a scripted error wins over EXDEV and a refused
        // path still counts as a call.
        if (int e = m_store.enter(Call::list, path)) return refuse(error, e);
        if (int e = m_store.beneath(path)) return refuse(error, e);
        auto inner = DirectorySource::system().open(path, error);
        if (!inner) return nullptr;
        return std::make_unique<Folder>(std::move(inner), path, m_store);
    }
    // Has no hook: it does not count towards stopAfter() and cannot be scripted to fail.
    std::optional<std::vector<std::string>> listNames(const std::string& path, int* error) const override {
        if (int e = m_store.beneath(path)) {
            if (error) *error = e;
            return std::nullopt;
        }
        return DirectorySource::system().listNames(path, error);
    }
    bool bulkSizesAreFinal() const override { return DirectorySource::system().bulkSizesAreFinal(); }
    std::unique_ptr<Directory> openBeneath(const Directory& base, std::string_view relative,
                                           const std::string& fullPath, int* error) const override {
        if (int e = m_store.enter(Call::list, fullPath)) return refuse(error, e);
        // The system's source knows only its own folders, so the base is unwrapped first. A folder
        // that this source did not make is refused with EINVAL.
        const auto* folder = dynamic_cast<const Folder*>(&base);
        if (!folder) return refuse(error, EINVAL);
        auto inner = DirectorySource::system().openBeneath(*folder->inner, relative, fullPath, error);
        if (!inner) return nullptr;
        // The full path is kept because later lookups of hidden attributes, and the hooks of
        // nested opens, work with paths.
        return std::make_unique<Folder>(std::move(inner), fullPath, m_store);
    }
    std::optional<FileStatus> statPath(const std::string& path, int* error) const override {
        // Goes through the store, so it counts as a status call and shows the emulated size and
        // flags.
        return m_store.statNoFollow(path, error);
    }

private:
    static std::unique_ptr<Directory> refuse(int* error, int e) {
        if (error) *error = e;
        return nullptr;
    }

    const EmulatedDecmpfsStore& m_store;
};

EmulatedDecmpfsStore::EmulatedDecmpfsStore(std::string root)
    : m_root(std::move(root)), m_directories(std::make_unique<Directories>(*this)) {
    while (m_root.size() > 1 && m_root.back() == '/') m_root.pop_back();
    // This descriptor stands for the root from now on: beneath() and openFolder() resolve from it,
    // even if the path comes to name another folder.
    m_rootFd = ::open(m_root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_rootFd < 0) throw std::runtime_error("cannot open the emulated store's root " + m_root);
}

EmulatedDecmpfsStore::~EmulatedDecmpfsStore() {
    if (m_rootFd >= 0) ::close(m_rootFd);
}

// The error stays in force for later calls of this kind on this path, and scripting the same pair
// again replaces it. An error of 0 lets the call pass and overrules the matchers, because enter()
// returns an exact entry before it asks them.
void EmulatedDecmpfsStore::fail(Call call, const std::string& path, int error) {
    std::lock_guard lock(m_mutex);
    m_failures[{call, path}] = error;
}

void EmulatedDecmpfsStore::failWhere(Call call, Matcher matches, int error) {
    std::lock_guard lock(m_mutex);
    // Shared, so that enter() can hold on to a matcher after it has released the lock. Matchers
    // are asked in the order they were added.
    m_matchedFailures.emplace_back(call, std::make_shared<const Matcher>(std::move(matches)), error);
}

void EmulatedDecmpfsStore::setFreeSpace(std::function<std::optional<std::int64_t>(const std::string&)> freeSpace) {
    std::lock_guard lock(m_mutex);
    m_freeSpace = std::move(freeSpace);
}

// Counts from now: with 10 calls made and k = 3, calls 11 to 13 still run and the 14th ends the
// process. With k = 0 the very next call does.
void EmulatedDecmpfsStore::stopAfter(long k) { m_stopAfter = m_calls.load() + k; }

// The gate that store calls pass before they touch anything. It counts the call, ends the process
// once the limit is passed, then looks for an exact failure and last for the first matcher that
// agrees. A return of 0 means go on. Ending through _exit runs no destructors and flushes no
// buffers, so files stay exactly as the earlier calls left them.
int EmulatedDecmpfsStore::enter(Call call, const std::string& path, std::string_view detail) const {
    const long number = ++m_calls;
    const long stop = m_stopAfter.load();
    if (stop >= 0 && number > stop) ::_exit(kStoppedExitCode);  // a crash: nothing runs after it
    // The matchers are copied under the lock and run after it is released, so a matcher may itself
    // script failures on this store without a deadlock.
    std::vector<std::pair<std::shared_ptr<const Matcher>, int>> matchers;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_failures.find({call, path});
        if (found != m_failures.end()) return found->second;
        for (const auto& [matchedCall, matches, error] : m_matchedFailures)
            if (matchedCall == call) matchers.emplace_back(matches, error);
    }
    for (const auto& [matches, error] : matchers)
        if ((*matches)(path, detail)) return error;
    return 0;
}

// Returns 0 when the path lies under the root, else an errno value. The text is checked first,
// then the kernel resolves the parent folder from the root's descriptor. For root /t/r, the path
// /t/r/a/b has a resolved and b only looked at as text.
int EmulatedDecmpfsStore::beneath(const std::string& path) const {
    if (path == m_root) return 0;
    // The slash is part of the comparison, so that /t/r2/f does not pass as lying under /t/r.
    if (!path.starts_with(m_root + "/")) return EXDEV;
    const std::string relative = path.substr(m_root.size() + 1);
    const auto slash = relative.find_last_of('/');
    const std::string last = slash == std::string::npos ? relative : relative.substr(slash + 1);
    // The last component is not resolved below, so the names that could lead back up or stand for
    // the folder itself are refused here, as is a trailing slash.
    if (last.empty() || last == "." || last == "..") return EXDEV;
    // Only the parent is resolved, because the entry may not exist yet, as in a create, or may be
    // a link that is meant itself.
    const std::string parent = slash == std::string::npos ? "." : relative.substr(0, slash);
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    // The kernel refuses the lookup with EXDEV when a link or ".." on the way would leave the
    // root.
    how.resolve = RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, m_rootFd, parent.c_str(), &how, sizeof how);
    // A missing parent is reported here as well, with its own error such as ENOENT.
    if (fd < 0) return errno;
    ::close(static_cast<int>(fd));
    return 0;
}

void EmulatedDecmpfsStore::present(const std::string& path, FileStatus& status) const {
    // Entries of other types keep their real status, which saves the attribute lookup.
    if (status.type == FileType::regular) emulationAt(path).apply(status);
}

// Makes a compressed file out of plain data with the store's own calls, so these count and can
// fail like a caller's. An error after the create leaves the unfinished file in place.
int EmulatedDecmpfsStore::writeCompressed(const std::string& path, std::string_view data) {
    int error = 0;
    auto file = createExclusive(path, &error);
    if (!file) return error;
    if (int e = file->writeResourceFork(decmpfs::buildFork(data), 0)) return e;
    // The header records the size of the plain data, which is what status shows later, and not the
    // size of the fork.
    const auto header = decmpfs::Header{.size = data.size()}.encode();
    if (int e = file->writeCompressionHeader({reinterpret_cast<const char*>(header.data()), header.size()})) return e;
    // The flag comes last: once it is set, reads depend on both fork and header. Until then the
    // file shows as empty.
    return file->setFlags(FileFlag::userCompressed);
}

const DirectorySource& EmulatedDecmpfsStore::directories() const { return *m_directories; }

std::unique_ptr<CompressedFileStore::File> EmulatedDecmpfsStore::openForReading(const std::string& path,
                                                                               int* error) const {
    int e = enter(Call::open, path);
    // Skipped after a scripted error, so that error reaches the caller without the file system
    // being asked.
    if (!e) e = beneath(path);
    if (e) {
        if (error) *error = e;
        return nullptr;
    }
    auto inner = real().openForReading(path, error);
    if (!inner) return nullptr;
    return std::make_unique<EmulatedFile>(std::move(inner), path, *this);
}

std::optional<FileStatus> EmulatedDecmpfsStore::statNoFollow(const std::string& path, int* error) const {
    int e = enter(Call::status, path);
    if (!e) e = beneath(path);
    if (e) {
        if (error) *error = e;
        return std::nullopt;
    }
    auto status = real().statNoFollow(path, error);
    // Adds the compressed flag and the logical size from the hidden attributes to the real status.
    if (status) present(path, *status);
    return status;
}

int EmulatedDecmpfsStore::writeAccess(const std::string& path) const {
    if (int e = enter(Call::access, path)) return e;
    if (int e = beneath(path)) return e;
    return real().writeAccess(path);
}

std::uint32_t EmulatedDecmpfsStore::currentUserID() const { return real().currentUserID(); }

std::unique_ptr<CompressedFileStore::File> EmulatedDecmpfsStore::createExclusive(const std::string& path,
                                                                                int* error) const {
    int e = enter(Call::create, path);
    if (!e) e = beneath(path);
    if (e) {
        if (error) *error = e;
        return nullptr;
    }
    auto inner = real().createExclusive(path, error);
    if (!inner) return nullptr;
    // Wrapped like a file opened for reading, so what is written through it is translated from the
    // first byte.
    return std::make_unique<EmulatedFile>(std::move(inner), path, *this);
}

int EmulatedDecmpfsStore::swap(const std::string& first, const std::string& second) const {
    // The hook sees the first path only, while both are held to the root. Hidden attributes belong
    // to the inode and move with the file, so a swap needs no translation.
    if (int e = enter(Call::swap, first)) return e;
    if (int e = beneath(first)) return e;
    if (int e = beneath(second)) return e;
    return real().swap(first, second);
}

int EmulatedDecmpfsStore::renameExclusive(const std::string& from, const std::string& to) const {
    // Scripted failures match the old name; the new one is only checked against the root.
    if (int e = enter(Call::rename, from)) return e;
    if (int e = beneath(from)) return e;
    if (int e = beneath(to)) return e;
    return real().renameExclusive(from, to);
}

int EmulatedDecmpfsStore::unlink(const std::string& path) const {
    if (int e = enter(Call::unlink, path)) return e;
    if (int e = beneath(path)) return e;
    return real().unlink(path);
}

std::optional<std::string> EmulatedDecmpfsStore::attributeNoFollow(const std::string& path, std::string_view name,
                                                                   std::size_t maxBytes, int* error) const {
    int e = enter(Call::attributes, path);
    if (!e) e = beneath(path);
    // By path the fork is refused with ENOTSUP whatever the file's state, whereas an open file
    // hands it out while not compressed.
    if (!e && (isHidden(name) || isFork(name))) e = isHidden(name) ? ENODATA : ENOTSUP;
    if (!e && isHeader(name)) {
        // Follows the rule of EmulatedFile::attribute(): the header shows only while the file is
        // not compressed. One longer than maxBytes gives ERANGE instead of a cut value.
        const Emulation emulation = emulationAt(path);
        if (emulation.compressed() || !emulation.header) e = ENODATA;
        else if (emulation.header->size() > maxBytes) e = ERANGE;
        else return emulation.header;
    }
    if (e) {
        if (error) *error = e;
        return std::nullopt;
    }
    return real().attributeNoFollow(path, name, maxBytes, error);
}

int EmulatedDecmpfsStore::setAttributeNoFollow(const std::string& path, std::string_view name,
                                               std::string_view value) const {
    if (int e = enter(Call::setAttribute, path)) return e;
    if (int e = beneath(path)) return e;
    // Emulated state changes only through an open file; by path the three kinds of name are
    // refused.
    if (isHidden(name) || isHeader(name) || isFork(name)) return EPERM;
    return real().setAttributeNoFollow(path, name, value);
}

std::optional<std::int64_t> EmulatedDecmpfsStore::freeSpace(const std::string& path) const {
    // A scripted error and a path outside the root look the same to the caller: no answer, and no
    // error value.
    if (enter(Call::freeSpace, path) || beneath(path)) return std::nullopt;
    std::function<std::optional<std::int64_t>(const std::string&)> scripted;
    {
        std::lock_guard lock(m_mutex);
        // Copied under the lock and called outside it, so the function may use this store itself.
        scripted = m_freeSpace;
    }
    return scripted ? scripted(path) : real().freeSpace(path);
}

// Resolves and opens the folder in one step instead of calling beneath() first, so the folder that
// was checked is the one that is opened. The root itself becomes "."; a path outside it, or the
// root with only a slash after it, gets EXDEV.
std::optional<DirectoryHandle> EmulatedDecmpfsStore::openFolder(const std::string& path, int* error) const {
    int e = enter(Call::openFolder, path);
    std::string relative = ".";
    if (!e && path != m_root) {
        if (path.starts_with(m_root + "/") && path.size() > m_root.size() + 1)
            relative = path.substr(m_root.size() + 1);
        else
            e = EXDEV;
    }
    if (e) {
        if (error) *error = e;
        return std::nullopt;
    }
    // Beneath the root, and the last component never a link.
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // NO_MAGICLINKS also refuses links such as those in /proc/self/fd, which jump to a target
    // without a path walk.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, m_rootFd, relative.c_str(), &how, sizeof how);
    if (fd < 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    return DirectoryHandle::adopting(static_cast<int>(fd), path);
}

std::unique_ptr<CompressedFileStore::File> EmulatedDecmpfsStore::openForReadingAt(const DirectoryHandle& folder,
                                                                                 std::string_view name,
                                                                                 int* error) const {
    // The joined path serves the hooks and the file's later ones; the open itself goes by folder
    // descriptor and name. That is why the calls on a folder handle do without beneath().
    const std::string path = folder.childPath(name);
    if (int e = enter(Call::open, path)) {
        if (error) *error = e;
        return nullptr;
    }
    auto inner = real().openForReadingAt(folder, name, error);
    if (!inner) return nullptr;
    return std::make_unique<EmulatedFile>(std::move(inner), path, *this);
}

std::optional<FileStatus> EmulatedDecmpfsStore::statAt(const DirectoryHandle& folder, std::string_view name,
                                                       int* error) const {
    if (int e = enter(Call::status, folder.childPath(name))) {
        if (error) *error = e;
        return std::nullopt;
    }
    auto status = real().statAt(folder, name, error);
    if (status) present(entryThrough(folder, name), *status);
    return status;
}

std::unique_ptr<CompressedFileStore::File> EmulatedDecmpfsStore::createExclusiveAt(const DirectoryHandle& folder,
                                                                                  std::string_view name,
                                                                                  int* error) const {
    // The same path text as in the call by path, so a failure scripted for a file's path applies
    // whichever way it is created.
    const std::string path = folder.childPath(name);
    if (int e = enter(Call::create, path)) {
        if (error) *error = e;
        return nullptr;
    }
    auto inner = real().createExclusiveAt(folder, name, error);
    if (!inner) return nullptr;
    return std::make_unique<EmulatedFile>(std::move(inner), path, *this);
}

int EmulatedDecmpfsStore::swapAt(const DirectoryHandle& folder, std::string_view first,
                                 std::string_view second) const {
    // Matched by the first name only, as in swap().
    if (int e = enter(Call::swap, folder.childPath(first))) return e;
    return real().swapAt(folder, first, second);
}

int EmulatedDecmpfsStore::renameExclusiveAt(const DirectoryHandle& folder, std::string_view from,
                                            std::string_view to) const {
    // Matched by the old name, as in renameExclusive().
    if (int e = enter(Call::rename, folder.childPath(from))) return e;
    return real().renameExclusiveAt(folder, from, to);
}

int EmulatedDecmpfsStore::unlinkAt(const DirectoryHandle& folder, std::string_view name) const {
    if (int e = enter(Call::unlink, folder.childPath(name))) return e;
    return real().unlinkAt(folder, name);
}

// Each file is one barrier call of the hooks; those that pass go to the
// real store together.
std::vector<int> EmulatedDecmpfsStore::barrier(const std::vector<File*>& files) const {
    // One result per file, in the order given; 0 means success.
    std::vector<int> errors(files.size(), 0);
    std::vector<File*> inner;
    // Positions in files of those passed on. With three files of which the second fails by script,
    // this is {0, 2}, and the real store's second result goes to errors[2].
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto* file = dynamic_cast<EmulatedFile*>(files[i]);
        if (!file) {
            // A file that did not come from this store cannot be unwrapped; the others still get
            // their barrier.
            errors[i] = EINVAL;
            continue;
        }
        errors[i] = enter(Call::barrier, file->path());
        if (errors[i]) continue;
        inner.push_back(&file->inner());
        at.push_back(i);
    }
    const std::vector<int> done = real().barrier(inner);
    for (std::size_t k = 0; k < at.size(); ++k) errors[at[k]] = done[k];
    return errors;
}

int EmulatedDecmpfsStore::setTimesNoFollow(const std::string& path, UnixTimestamp accessed,
                                           UnixTimestamp modified) const {
    // A separate kind of call from the setTimes of an open file, so a test can fail one and not
    // the other.
    if (int e = enter(Call::setFolderTimes, path)) return e;
    if (int e = beneath(path)) return e;
    return real().setTimesNoFollow(path, accessed, modified);
}

}  // namespace dravik::test
