/*
 * Times four phases of transfers on one file and returns their speeds. run() checks the
 * configuration and hands over to a Run that lives for that one call: it clears an old test file,
 * creates a new one, fills the buffer with random bytes and goes through the phases in order. The
 * sequential write has to come first, because it sets the extent that the three later phases stay
 * within. A phase ends early by returning false on cancellation or by throwing, and in both cases
 * the destructor of Run does the clean-up.
 */
#include "health/SpeedTestRunner.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/Stopwatch.h"
#include "platform/UncachedFile.h"
#include "platform/VolumeInfoProvider.h"

namespace dravik {

SpeedTestError::SpeedTestError(Kind kind, int code)
    : std::runtime_error(kind == Kind::cannotWrite      ? "speed test: cannot write (errno " + std::to_string(code) + ")"
                         : kind == Kind::failed         ? "speed test: failed (errno " + std::to_string(code) + ")"
                         : kind == Kind::notEnoughSpace ? "speed test: not enough space"
                                                        : "speed test: name taken"),
      m_kind(kind),
      m_code(code) {}

namespace {

// Bytes written between two looks at the free space, so that small random writes do not pay for a
// query each.
constexpr std::int64_t kFreeSpaceCheckBytes = 1'048'576;
constexpr std::size_t kBufferAlignment = 16'384;
constexpr double kReportInterval = 0.1;

struct FreeBuffer {
    void operator()(void* p) const { std::free(p); }
};

// Uniform block indices from pooled random bytes: one getrandom per 512
// draws, and no modulo bias (multiply, take the high word, reject the few
// low words that would favour some indices).
class IndexDraws {
public:
    // Needs a count above 0, since it divides by it; blockCount() gives at least 1. Example: for a
    // count of 3 the threshold is 2^64 mod 3 = 1, so only a low word of 0 is drawn again, and the
    // remaining 2^64 − 1 values split evenly over the indices 0, 1 and 2.
    std::uint64_t below(std::uint64_t count) {
        const std::uint64_t threshold = (0 - count) % count;  // (2^64 − count) mod count
        for (;;) {
            const unsigned __int128 product = static_cast<unsigned __int128>(next()) * count;
            if (static_cast<std::uint64_t>(product) >= threshold) return static_cast<std::uint64_t>(product >> 64);
        }
    }

private:
    std::uint64_t next() {
        if (m_used == m_pool.size()) {
            fillRandom(m_pool.data(), sizeof m_pool);
            m_used = 0;
        }
        return m_pool[m_used++];
    }
    std::array<std::uint64_t, 512> m_pool{};
    // Starts as used up, so the first draw fills the pool instead of handing out its zeros.
    std::size_t m_used = m_pool.size();
};

// One run's file, buffer and clock, with the transfer loops every phase uses.
class Run {
public:
    // Keeps references only, so the arguments must outlive the object.
    Run(const std::string& path, const SpeedTestConfiguration& c, const DiskScanCancellation& cancellation,
        const SpeedTestRunner::Report& report, UncachedFileSystem& files, Stopwatch& stopwatch)
        : m_path(path), m_c(c), m_cancellation(cancellation), m_report(report), m_files(files),
          m_stopwatch(stopwatch) {}

    // The clean-up: the file goes only while it is still the one this run
    // made (an item renamed over it meanwhile stays), then the descriptor closes.
    ~Run() {
        m_buffer.reset();
        // Without a file of its own the run leaves the path alone: what lies there belongs to
        // something else.
        if (!m_file) return;
        int error = 0;
        const auto now = m_files.status(m_path, error);
        // An inode number is unique only within its device, so both must match. The descriptor is
        // still open here, which keeps the file's inode number from being given to a new file
        // before the comparison.
        if (now && m_identity && now->device == m_identity->device && now->inode == m_identity->inode)
            m_files.unlink(m_path);
        m_file.reset();
    }

    std::optional<SpeedTestResult> operator()() {
        // An old test file has to go first, or create would meet it and report the name as taken.
        // A failed removal is not an error yet: create then runs into the same obstacle and
        // supplies the reason.
        if (SpeedTestRunner::removeLeftover(m_path, m_files) == SpeedTestRunner::Leftover::foreign)
            throw SpeedTestError::nameTaken();
        auto created = m_files.create(m_path);
        if (!created.file) {
            if (created.error == EEXIST || created.error == ELOOP) throw SpeedTestError::nameTaken();
            if (created.error == ENOSPC) throw SpeedTestError::notEnoughSpace();
            throw SpeedTestError::cannotWrite(created.error);
        }
        m_file = std::move(created.file);
        // Taken from the open file rather than from the path, so it describes the file made here
        // even if the path has since been given to another item.
        m_identity = m_file->status();

        const auto bufferSize = static_cast<std::size_t>(m_c.sequentialBlock);
        // Rounds up, because aligned_alloc wants a size that is a multiple of the alignment:
        // 20,000 bytes become 2 × 16,384 = 32,768.
        const std::size_t allocated = (bufferSize + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
        m_buffer.reset(static_cast<unsigned char*>(std::aligned_alloc(kBufferAlignment, allocated)));
        if (!m_buffer) throw std::bad_alloc();
        // Random bytes do not compress, so a drive or file system that compresses data cannot make
        // the writes look faster than they are.
        fillRandom(m_buffer.get(), bufferSize);  // before any clock starts

        // The opening report of each phase goes straight through send(), past the 0.1 s limit, so
        // the new step shows at once.
        send(SpeedTestStep::sequentialWrite, 0, 0);
        if (!sequentialWrite()) return std::nullopt;
        send(SpeedTestStep::sequentialRead, 0, 0);
        if (!sequentialRead()) return std::nullopt;
        send(SpeedTestStep::randomRead, 0, 0);
        if (!randomRead()) return std::nullopt;
        send(SpeedTestStep::randomWrite, 0, 0);
        if (!randomWrite()) return std::nullopt;
        // Reached only after all four phases have gone through finish(), so each lookup finds a
        // measured speed.
        return SpeedTestResult{
            .date = Date::now(),
            .sequentialWrite = m_progress.measured[SpeedTestStep::sequentialWrite],
            .sequentialRead = m_progress.measured[SpeedTestStep::sequentialRead],
            .randomRead = m_progress.measured[SpeedTestStep::randomRead],
            .randomWrite = m_progress.measured[SpeedTestStep::randomWrite],
        };
    }

private:
    std::uint64_t now() { return m_stopwatch.nanoseconds(); }
    // The difference is unsigned: `to` must not be earlier than `from`, or it wraps to a huge
    // number of seconds.
    static double seconds(std::uint64_t from, std::uint64_t to) { return static_cast<double>(to - from) / 1e9; }

    void send(SpeedTestStep step, double fraction, double bytesPerSecond) {
        m_progress.step = step;
        m_progress.fraction = fraction;
        m_progress.bytesPerSecond = bytesPerSecond;
        m_report(m_progress);
    }

    // Reports within a phase at most every 0.1 s.
    void maybeSend(SpeedTestStep step, std::uint64_t at, double fraction, double bytesPerSecond) {
        // Each phase sets m_lastReport to its own start, so its first report inside the loop comes
        // 0.1 s in at the earliest.
        if (seconds(m_lastReport, at) < kReportInterval) return;
        send(step, fraction, bytesPerSecond);
        m_lastReport = at;
    }

    // Reads the clock itself, so a flush made just before the call counts towards the time. The
    // lower bound of a microsecond keeps the division finite. Example: 3,000,000,000 bytes in 2 s
    // give 1,500,000,000 bytes per second.
    void finish(SpeedTestStep step, std::int64_t bytes, std::uint64_t start) {
        const double speed = static_cast<double>(bytes) / std::max(0.000001, seconds(start, now()));
        m_progress.measured[step] = speed;
        send(step, 1.0, speed);
    }

    // Called with the size of the coming write, before it is made. With blocks of 4,096 bytes
    // every 256th call queries the volume; with blocks of 1 MiB or more each call does.
    void checkFreeSpace(std::int64_t bytes) {
        m_sinceCheck += bytes;
        if (m_sinceCheck < kFreeSpaceCheckBytes) return;
        m_sinceCheck = 0;
        const auto available = m_file->availableBytes();  // a failed check is skipped
        if (available && *available < m_c.minimumFree) throw SpeedTestError::notEnoughSpace();
    }

    // Goes on after a short write from where it stopped, and repeats a call that a signal
    // interrupted.
    void writeAll(const unsigned char* data, std::int64_t size, std::int64_t offset) {
        std::int64_t done = 0;
        while (done < size) {
            const auto t = m_file->write(data + done, static_cast<std::size_t>(size - done), offset + done);
            if (t.bytes > 0) {
                done += t.bytes;
            } else if (t.bytes < 0 && t.error == EINTR) {
                continue;
            } else if (t.error == ENOSPC) {
                throw SpeedTestError::notEnoughSpace();
            } else {
                // A transfer of 0 bytes brings no error number of its own, so EIO stands for it;
                // going round again could loop forever.
                throw SpeedTestError::failed(t.bytes == 0 ? EIO : t.error);
            }
        }
    }

    // Fills the shared buffer from its start, so `size` must not exceed the sequential block.
    // Reaching the end of the file early counts as an I/O error, not as a short result.
    void readAll(std::int64_t size, std::int64_t offset) {
        std::int64_t done = 0;
        while (done < size) {
            const auto t = m_file->read(m_buffer.get() + done, static_cast<std::size_t>(size - done), offset + done);
            if (t.bytes > 0) {
                done += t.bytes;
            } else if (t.bytes < 0 && t.error == EINTR) {
                continue;
            } else {
                throw SpeedTestError::failed(t.bytes == 0 ? EIO : t.error);
            }
        }
    }

    void flush() {
        if (const int error = m_file->flush(); error != 0) throw SpeedTestError::failed(error);
    }

    // Starts over at offset 0 when the file is full, so a fast drive can write more than fileSize
    // bytes in total while the file stays that size.
    bool sequentialWrite() {
        const std::uint64_t start = now();
        m_lastReport = start;
        std::int64_t offset = 0, written = 0;
        for (;;) {
            if (m_cancellation.isCancelled()) return false;
            // The last chunk of a pass shrinks to what is left: a 10 MiB file with 4 MiB blocks is
            // written as 4, 4 and 2 MiB.
            const std::int64_t chunk = std::min(m_c.fileSize - offset, m_c.sequentialBlock);
            checkFreeSpace(chunk);
            writeAll(m_buffer.get(), chunk, offset);
            offset += chunk;
            // The furthest byte written. On a slow drive the time limit can end this phase before
            // the file is full, and reads past this point would meet the end of the file.
            m_extent = std::max(m_extent, offset);
            if (offset >= m_c.fileSize) offset = 0;
            written += chunk;
            const std::uint64_t at = now();
            const double r = seconds(start, at);
            // The phase ends once both the least amount and the planned time are reached, or at
            // the longest time regardless. Example with 1 GB, 5 s and 20 s: after 5 s and 600 MB
            // the value is max(min(0.6, 1), 0.25) = 0.6, so writing goes on, but at 20 s it is at
            // least 1.
            const double fraction =
                std::max(std::min(static_cast<double>(written) / static_cast<double>(m_c.minimumWrite),
                                  r / m_c.sequentialDuration),
                         r / m_c.longestWrite);
            if (fraction >= 1) break;
            // If the clock has not moved yet this divides by zero, but maybeSend() drops the
            // value, as less than 0.1 s has passed.
            maybeSend(SpeedTestStep::sequentialWrite, at, fraction, static_cast<double>(written) / r);
        }
        flush();  // inside the phase's time
        finish(SpeedTestStep::sequentialWrite, written, start);
        return true;
    }

    // Ends by time alone and wraps round at the extent, so a fast drive reads the same bytes
    // several times. The block that crosses the time limit still counts, along with its time.
    bool sequentialRead() {
        const std::uint64_t start = now();
        m_lastReport = start;
        std::int64_t offset = 0, read = 0;
        for (;;) {
            if (m_cancellation.isCancelled()) return false;
            const std::int64_t chunk = std::min(m_extent - offset, m_c.sequentialBlock);
            if (chunk > 0) readAll(chunk, offset);
            offset += std::max<std::int64_t>(chunk, 0);
            if (offset >= m_extent) offset = 0;
            read += std::max<std::int64_t>(chunk, 0);
            const std::uint64_t at = now();
            const double t = seconds(start, at);
            if (t / m_c.sequentialDuration >= 1) break;
            maybeSend(SpeedTestStep::sequentialRead, at, t / m_c.sequentialDuration, static_cast<double>(read) / t);
        }
        finish(SpeedTestStep::sequentialRead, read, start);
        return true;
    }

    // Rounds down so that whole blocks fit in the written part: an extent of 10,000 bytes with
    // blocks of 4,096 gives 2, and the last 1,808 bytes are not used.
    std::uint64_t blockCount() const {
        return static_cast<std::uint64_t>(std::max<std::int64_t>(1, m_extent / m_c.randomBlock));
    }

    // Sends one request at a time: the next index is drawn after the previous block has arrived,
    // so the speed reflects the delay of single requests.
    bool randomRead() {
        const std::uint64_t blocks = blockCount();
        const std::uint64_t start = now();
        m_lastReport = start;
        std::int64_t read = 0;
        for (;;) {
            if (m_cancellation.isCancelled()) return false;
            const auto index = static_cast<std::int64_t>(m_draws.below(blocks));
            readAll(m_c.randomBlock, index * m_c.randomBlock);
            read += m_c.randomBlock;
            const std::uint64_t at = now();
            const double t = seconds(start, at);
            if (t / m_c.randomDuration >= 1) break;
            maybeSend(SpeedTestStep::randomRead, at, t / m_c.randomDuration, static_cast<double>(read) / t);
        }
        finish(SpeedTestStep::randomRead, read, start);
        return true;
    }

    // Overwrites blocks inside the extent, so the file does not grow. As in the sequential write,
    // the flush comes before finish(), so data still held back is paid for in the measured time.
    bool randomWrite() {
        const std::uint64_t blocks = blockCount();
        // At least 1, because run() refuses a sequential block smaller than the random one; a 0
        // would break the remainder below.
        const std::int64_t slices = m_c.sequentialBlock / m_c.randomBlock;
        const std::uint64_t start = now();
        m_lastReport = start;
        std::int64_t written = 0, n = 0;
        for (;;) {
            if (m_cancellation.isCancelled()) return false;
            ++n;
            const std::int64_t slice = n % slices;  // neighbouring writes carry different data
            checkFreeSpace(m_c.randomBlock);
            const auto index = static_cast<std::int64_t>(m_draws.below(blocks));
            writeAll(m_buffer.get() + slice * m_c.randomBlock, m_c.randomBlock, index * m_c.randomBlock);
            written += m_c.randomBlock;
            const std::uint64_t at = now();
            const double t = seconds(start, at);
            if (t / m_c.randomDuration >= 1) break;
            maybeSend(SpeedTestStep::randomWrite, at, t / m_c.randomDuration, static_cast<double>(written) / t);
        }
        flush();
        finish(SpeedTestStep::randomWrite, written, start);
        return true;
    }

    const std::string& m_path;
    const SpeedTestConfiguration& m_c;
    const DiskScanCancellation& m_cancellation;
    const SpeedTestRunner::Report& m_report;
    UncachedFileSystem& m_files;
    Stopwatch& m_stopwatch;

    std::unique_ptr<UncachedFile> m_file;
    // Device and inode of the created file, which the destructor compares with what is at the
    // path.
    std::optional<FileStatus> m_identity;
    std::unique_ptr<unsigned char, FreeBuffer> m_buffer;
    // Kept for the whole run, so reports of later phases still carry the speeds of the finished
    // ones.
    SpeedTestProgress m_progress;
    IndexDraws m_draws;
    std::uint64_t m_lastReport = 0;
    std::int64_t m_extent = 0;
    std::int64_t m_sinceCheck = 0;  // carries on from the sequential into the random write
};

}  // namespace

std::string SpeedTestRunner::fileURL(const StorageVolume& volume) {
    if (!volume.isStartup) {
        std::string folder = volume.mountPath;
        if (folder.empty() || folder.back() != '/') folder += '/';
        return folder + "." + fileName;
    }
    const std::string temporary = Paths::temporaryDirectory();
    const auto temporaryStatus = statFollow(temporary);
    const auto homeStatus = statFollow(Paths::home());
    // If either status cannot be read the comparison is skipped and the cache folder is used.
    if (temporaryStatus && homeStatus && temporaryStatus->device == homeStatus->device)
        return temporary + (temporary.ends_with('/') ? "" : "/") + fileName;
    const std::string cache = Paths::cacheHome();
    try {
        createDirectories(cache);
    } catch (const std::system_error&) {
        // The run's create then fails with the reason and reports it.
    }
    return cache + "/" + fileName;
}

std::optional<SpeedTestResult> SpeedTestRunner::run(const std::string& path,
                                                    const SpeedTestConfiguration& configuration,
                                                    const DiskScanCancellation& cancellation, const Report& report) {
    return run(path, configuration, cancellation, report, Services{});
}

std::optional<SpeedTestResult> SpeedTestRunner::run(const std::string& path,
                                                    const SpeedTestConfiguration& configuration,
                                                    const DiskScanCancellation& cancellation, const Report& report,
                                                    Services services) {
    const auto& c = configuration;
    // The sizes and durations serve as divisors in the phases. The negated comparisons also turn
    // away NaN, which `<= 0` would let through.
    if (c.randomBlock <= 0 || c.sequentialBlock < c.randomBlock || c.fileSize <= 0 || c.minimumWrite <= 0 ||
        !(c.sequentialDuration > 0) || !(c.randomDuration > 0) || !(c.longestWrite > 0))
        throw std::invalid_argument("speed test: the configuration needs positive sizes and durations, and a "
                                    "sequential block at least as large as the random block");
    UncachedFileSystem& files = services.files ? *services.files : UncachedFileSystem::system();
    Stopwatch& stopwatch = services.stopwatch ? *services.stopwatch : Stopwatch::system();
    // The Run is a temporary: its destructor finishes before the caller gets the result, so the
    // clean-up is over by then.
    return Run(path, configuration, cancellation, report, files, stopwatch)();
}

std::optional<std::string> SpeedTestRunner::volumeUUID(const std::string& folder) {
    return volumeUUID(folder, VolumeInfoProvider::system());
}

// An empty UUID counts as none, so callers need to test only for absence.
std::optional<std::string> SpeedTestRunner::volumeUUID(const std::string& folder, const VolumeInfoProvider& volumes) {
    auto uuid = volumes.identityValues(folder).uuid;
    if (uuid && uuid->empty()) return std::nullopt;
    return uuid;
}

SpeedTestRunner::Leftover SpeedTestRunner::removeLeftover(const std::string& path) {
    return removeLeftover(path, UncachedFileSystem::system());
}

// The checks come before the unlink because it would take away another user's file or one of
// several links just as readily. Only ENOENT means absent; other errors leave open whether a file
// is there, so they count as failed.
SpeedTestRunner::Leftover SpeedTestRunner::removeLeftover(const std::string& path, UncachedFileSystem& files) {
    int error = 0;
    const auto status = files.status(path, error);
    if (!status) return error == ENOENT ? Leftover::absent : Leftover::failed;
    if (status->type != FileType::regular || status->owner != files.userID() || status->linkCount != 1)
        return Leftover::foreign;
    const int unlinkError = files.unlink(path);
    if (unlinkError == 0) return Leftover::removed;
    // The file may vanish between the two calls, which leaves the same state as not finding it.
    return unlinkError == ENOENT ? Leftover::absent : Leftover::failed;
}

}  // namespace dravik
