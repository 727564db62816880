#pragma once

#include <string>
#include <vector>

namespace dravik::test {

// Failures noted in a forked child (see ChildProcess.h), carried back to the
// parent's test through a file outside anything the child mounts.
class ChildReport {
public:
    // `file` must not exist yet and must stay reachable from the parent.
    explicit ChildReport(std::string file) : m_file(std::move(file)) {}

    // In the child: notes `what` when `ok` is false; returns `ok`.
    bool check(bool ok, const std::string& what);
    // In the child, last: writes the notes; the exit code, 0 when none.
    int finish() const;

    // In the parent: every note as a test failure.
    void addFailures() const;

private:
    std::string m_file;
    std::vector<std::string> m_failures;
};

}  // namespace dravik::test
