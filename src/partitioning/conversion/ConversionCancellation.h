#pragma once

// The stop flag of one check or one conversion run, and the mark that
// makes the application's quit wait while the disk is being changed.
//
// Threads: the one object shared between threads during a check or a run,
// held by std::shared_ptr and told apart by address (a new one for every
// check and every run, never reused). The main thread calls cancel() and
// reads diskChanging(); the worker polls isCancelled() and brackets each
// change of the partition table or file systems with beginDiskChange().
// The lock guards only these reads and writes and is never held while
// anything else runs.

#include <memory>
#include <mutex>
#include <utility>

namespace dravik {

class ConversionCancellation {
public:
    ConversionCancellation() = default;
    ConversionCancellation(const ConversionCancellation&) = delete;
    ConversionCancellation& operator=(const ConversionCancellation&) = delete;

    static std::shared_ptr<ConversionCancellation> make() { return std::make_shared<ConversionCancellation>(); }

    // Sets the flag, once and for good; any thread, any number of times.
    // Nothing here ends a running child process: no step hands one over, so
    // a stop takes effect at the worker's next check of the flag.
    void cancel();

    bool isCancelled() const;
    bool diskChanging() const;

    // Throws GrowError::cancelled() when the flag is set.
    void throwIfCancelled() const;

    // Marks the disk as changing until the guard leaves scope (also on a
    // throw); the mark is cleared under the lock.
    class DiskChange {
    public:
        DiskChange(DiskChange&& other) noexcept : m_owner(std::exchange(other.m_owner, nullptr)) {}
        DiskChange(const DiskChange&) = delete;
        DiskChange& operator=(const DiskChange&) = delete;
        DiskChange& operator=(DiskChange&&) = delete;
        ~DiskChange();

    private:
        friend class ConversionCancellation;
        explicit DiskChange(ConversionCancellation* owner) : m_owner(owner) {}
        ConversionCancellation* m_owner;
    };

    // Under the lock: throws GrowError::cancelled() when the flag is set
    // (the mark stays clear), else sets the mark. One change at a time.
    [[nodiscard]] DiskChange beginDiskChange();

private:
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    bool m_diskChanging = false;
};

}  // namespace dravik
