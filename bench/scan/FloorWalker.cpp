// The least walk of a tree the machine allows, as a yardstick for the
// storage scan: every folder on the root's device is read with getdents64
// and every entry is stat'ed with one statx (the fields the scan asks for),
// on N threads that share one stack of folders; the allocated bytes of
// each regular file are summed once per inode. No map, no names kept.
//
//   bench_floor_walker [--threads N] FOLDER
// Prints: folders, entries, unique-inode bytes, read failures, seconds.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

// Walks one file system in parallel and prints its totals and the time taken. main pushes the root
// on a shared Stack and starts the workers; each runs walk(), which pops a folder, reads its
// entries, pushes the subfolders it found and only then reports the folder done. The walk ends
// when the stack is empty and no thread has a folder in hand. Counts are kept per thread and
// summed after the join, so only the Stack and the set of multi-link inodes need locks.
constexpr unsigned kMask = STATX_BASIC_STATS | STATX_MNT_ID | STATX_BTIME;
constexpr std::size_t kBuffer = 262144;

// The layout in which the kernel fills the getdents64 buffer. Records vary in length: d_reclen is
// the distance to the next one, and d_name ends with a NUL.
struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Folders still to read, shared by every thread; the count of folders in
// hand tells an empty stack from a finished walk.
class Stack {
public:
    // Moves the strings out but leaves the vector at its old length, so the caller clears it
    // before using it again.
    void push(std::vector<std::string>&& folders) {
        if (folders.empty()) return;
        {
            std::lock_guard guard(m_lock);
            for (auto& f : folders) m_folders.push_back(std::move(f));
        }
        m_wake.notify_all();
    }
    // Blocks while the stack is empty but another thread may still push. False means the walk is
    // over; each true must be matched by exactly one done(), or the other threads wait forever.
    // The newest folder is taken first.
    bool pop(std::string& out) {
        std::unique_lock lock(m_lock);
        m_wake.wait(lock, [&] { return !m_folders.empty() || m_busy == 0; });
        if (m_folders.empty()) return false;
        out = std::move(m_folders.back());
        m_folders.pop_back();
        ++m_busy;
        return true;
    }
    void done() {
        bool last = false;
        {
            std::lock_guard guard(m_lock);
            // Waiting threads need waking here only at the very end, since push() has already
            // woken them for new folders.
            last = --m_busy == 0 && m_folders.empty();
        }
        if (last) m_wake.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<std::string> m_folders;
    int m_busy = 0;
};

struct Totals {
    std::int64_t folders = 0, entries = 0, failures = 0;
};

// Multi-link files, counted once over every thread.
struct Inodes {
    std::mutex lock;
    std::unordered_set<std::uint64_t> seen;
};

// The body of one worker. totals and bytes are this thread's own slots, so they are updated
// without a lock.
void walk(Stack& stack, Inodes& inodes, std::uint64_t device, Totals& totals, std::int64_t& bytes) {
    std::vector<char> buffer(kBuffer);
    std::vector<std::string> found;
    std::string path;
    while (stack.pop(path)) {
        ++totals.folders;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            ++totals.failures;
            // A folder that can't be opened was still popped, so it must be given back before the
            // next pop.
            stack.done();
            continue;
        }
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
            // Zero is the end of the folder. An error gives up the rest of it, but subfolders
            // found so far are still pushed.
            if (n <= 0) {
                if (n < 0) ++totals.failures;
                break;
            }
            for (long offset = 0; offset < n;) {
                const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer.data() + offset);
                // Advanced before the checks below, since each continue would otherwise read the
                // same record again.
                offset += d->d_reclen;
                const char* name = d->d_name;
                // Skips "." and "..", which would lead the walk back into folders already read;
                // names such as ".git" pass.
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                ++totals.entries;
                struct statx st {};
                if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kMask, &st) != 0) continue;
                // A mount point reports the device of what is mounted on it, so other file systems
                // are counted as an entry but not entered.
                if ((static_cast<std::uint64_t>(st.stx_dev_major) << 32 | st.stx_dev_minor) != device) continue;
                if (S_ISDIR(st.stx_mode)) {
                    found.push_back(path + "/" + name);
                } else if (S_ISREG(st.stx_mode)) {
                    // stx_blocks counts units of 512 bytes whatever the file system's block size:
                    // 8 blocks are 4,096 bytes.
                    const auto allocated = static_cast<std::int64_t>(st.stx_blocks) * 512;
                    // Files with one link skip the lock. The inode number alone is enough as a key
                    // because the device was checked above; with three links, the first one met
                    // adds the bytes.
                    if (st.stx_nlink > 1) {
                        std::lock_guard guard(inodes.lock);
                        if (!inodes.seen.insert(st.stx_ino).second) continue;
                    }
                    bytes += allocated;
                }
            }
        }
        ::close(fd);
        // Must precede done(): otherwise the stack could be empty with nobody busy for a moment,
        // and waiting threads would leave early.
        stack.push(std::move(found));
        found.clear();
        stack.done();
    }
}

}  // namespace

int main(int argc, char** argv) {
    int threads = static_cast<int>(std::thread::hardware_concurrency());
    std::string root;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threads" && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (!arg.empty() && arg[0] != '-' && root.empty()) {
            root = arg;
        } else {
            // An unknown option, a second folder or --threads without a value clears the root,
            // which leads to the usage text below.
            root.clear();
            break;
        }
    }
    if (root.empty() || threads < 1) {
        std::fprintf(stderr, "usage: bench_floor_walker [--threads N] FOLDER\n");
        return 2;
    }
    struct statx st {};
    if (::statx(AT_FDCWD, root.c_str(), AT_SYMLINK_NOFOLLOW, kMask, &st) != 0 || !S_ISDIR(st.stx_mode)) {
        std::fprintf(stderr, "bench_floor_walker: %s: %s\n", root.c_str(), std::strerror(errno));
        return 1;
    }
    const std::uint64_t device = static_cast<std::uint64_t>(st.stx_dev_major) << 32 | st.stx_dev_minor;

    const auto start = std::chrono::steady_clock::now();
    Stack stack;
    Inodes inodes;
    // Pushed before any worker starts, because a worker that finds an empty stack and nobody busy
    // ends at once.
    stack.push({root});
    std::vector<Totals> totals(static_cast<std::size_t>(threads));
    std::vector<std::int64_t> bytes(static_cast<std::size_t>(threads), 0);
    {
        // The jthreads join at the end of this block, so the sums below read finished values. i is
        // captured by copy because the loop changes it while workers run.
        std::vector<std::jthread> workers;
        for (int i = 0; i < threads; ++i)
            workers.emplace_back(
                [&, i] { walk(stack, inodes, device, totals[static_cast<std::size_t>(i)], bytes[static_cast<std::size_t>(i)]); });
    }
    Totals sum;
    std::int64_t allBytes = 0;
    for (int i = 0; i < threads; ++i) {
        sum.folders += totals[static_cast<std::size_t>(i)].folders;
        sum.entries += totals[static_cast<std::size_t>(i)].entries;
        sum.failures += totals[static_cast<std::size_t>(i)].failures;
        allBytes += bytes[static_cast<std::size_t>(i)];
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("folders %lld entries %lld bytes %lld readFailures %lld threads %d seconds %.3f\n",
                static_cast<long long>(sum.folders), static_cast<long long>(sum.entries),
                static_cast<long long>(allBytes), static_cast<long long>(sum.failures), threads, seconds);
    return 0;
}
