#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"

namespace dravik::test {

// Makes the platform's real file-system calls fail or lie for chosen paths,
// for as long as it lives (one at a time). CI runs as root, so unreadable or
// unwritable places are made here rather than with chmod.
class FaultFs final : public fault::Injector {
public:
    using Operation = fault::Operation;

    FaultFs();
    ~FaultFs() override;
    FaultFs(const FaultFs&) = delete;
    FaultFs& operator=(const FaultFs&) = delete;

    // `operation` on exactly `path` fails with `error` (every time, or only
    // the first `times` times).
    void fail(Operation operation, const std::string& path, int error, int times = -1);
    // Any operation on `path` or anything below it fails with `error`.
    void failSubtree(const std::string& path, int error);
    // Stats of `path` and everything below it report `device`.
    void overrideDevice(const std::string& path, std::uint64_t device);
    // Stats of exactly `path` are passed through `change` (for values the
    // local file systems never report, such as an unknown block count).
    void changeStatus(const std::string& path, std::function<void(FileStatus&)> change);
    // Runs `hook` right before `operation` on `path` (once), e.g. to swap
    // an item between a check and a move.
    void before(Operation operation, const std::string& path, std::function<void()> hook);
    // The same, right before the `nth` `operation` on `path`.
    void beforeNth(Operation operation, const std::string& path, int nth, std::function<void()> hook);

    // Operations seen, as "op path" lines, for tests that count calls.
    std::vector<std::string> log() const;

    int before(Operation operation, const std::string& path) override;
    void adjust(const std::string& path, FileStatus& status) override;

private:
    struct Failure {
        Operation operation;
        std::string path;
        int error;
        int remaining;
    };
    mutable std::mutex m_mutex;
    std::vector<Failure> m_failures;
    std::vector<std::pair<std::string, int>> m_failedSubtrees;
    std::vector<std::pair<std::string, std::uint64_t>> m_devices;
    std::vector<std::pair<std::string, std::function<void(FileStatus&)>>> m_statusChanges;
    std::vector<std::tuple<Operation, std::string, std::function<void()>>> m_hooks;
    std::vector<std::string> m_log;
};

}  // namespace dravik::test
