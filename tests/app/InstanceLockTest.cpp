/*
 * Runs InstanceLock against real folders, modes and processes. The first two tests ask folder()
 * for its place while the environment, and then the user asking, change; the folder must be the
 * caller's own, with mode 0700, or folder() throws. The last test passes a folder straight to
 * tryAcquire() and checks from child processes who can hold the lock. Paths lie under a TempTree,
 * and the tests that set variables do so through an EnvironmentGuard.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "ChildProcess.h"
#include "Environment.h"
#include "TempTree.h"
#include "platform/InstanceLock.h"
#include "platform/PosixError.h"

namespace dravik {
namespace {

// Uses lstat, so a link reports itself and not its target. The 07777 mask keeps the setuid, setgid
// and sticky bits, so comparing with 0700 also rules those out.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(InstanceLock, TheFolderIsAPrivateOneOfOursWhereverTheVariablePoints) {
    test::TempTree tree;
    test::EnvironmentGuard env(tree.root() + "/env");
    const std::string runtime = tree.root() + "/runtime";
    const std::string temporary = tree.root() + "/tmp";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(temporary.c_str(), 0777), 0);
    env.set("TMPDIR", temporary);
    // The user's number is part of the name, which keeps users who share one temporary folder
    // apart.
    const std::string fallback = temporary + "/lk.norvane.dravik-" + std::to_string(::getuid());

    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::string expected;
    };
    const Case cases[] = {
        {"set and ours", runtime, runtime + "/lk.norvane.dravik"},
        {"unset", std::nullopt, fallback},
        {"relative", std::string("xdg/runtime"), fallback},
        {"missing folder", tree.root() + "/nowhere", fallback},
    };
    for (const Case& c : cases) {
        if (c.variable)
            env.set("XDG_RUNTIME_DIR", *c.variable);
        else
            env.unset("XDG_RUNTIME_DIR");
        // The test does not create the expected folder, so folder() must have made it by the time
        // modeOf() looks.
        EXPECT_EQ(InstanceLock::folder(), c.expected) << c.name;
        EXPECT_EQ(modeOf(c.expected), 0700u) << c.name;
    }

    // A folder of ours left wider is narrowed.
    ASSERT_EQ(::chmod(fallback.c_str(), 0755), 0);
    env.unset("XDG_RUNTIME_DIR");
    // A wider mode is no reason to refuse: the same path comes back, set from 0755 to 0700.
    EXPECT_EQ(InstanceLock::folder(), fallback);
    EXPECT_EQ(modeOf(fallback), 0700u);
}

TEST(InstanceLock, AFolderThatIsNotOursIsNeverUsed) {
    test::TempTree tree;
    test::EnvironmentGuard env(tree.root() + "/env");
    // Nobody needs search permission on the root to reach the folders below it.
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    const std::string temporary = tree.makeDir("tmp");
    // World-writable with the sticky bit, as /tmp usually is, so nobody can create a folder of its
    // own here.
    ASSERT_EQ(::chmod(temporary.c_str(), 01777), 0);
    const std::string rootsRuntime = tree.makeDir("roots-runtime");
    ASSERT_EQ(::chmod(rootsRuntime.c_str(), 0755), 0);
    env.set("TMPDIR", temporary);
    env.set("XDG_RUNTIME_DIR", rootsRuntime);
    const std::string nobodys = temporary + "/lk.norvane.dravik-65534";

    // Expected: what folder() answers or the errno it throws, as nobody.
    const auto asNobody = [&](const std::string& expected, int expectedError) {
        // The child's result is 0 for the expected outcome, 1 for a wrong path or a missing
        // exception, and 2 for another errno. An expectedError of 0 means that folder() must
        // return.
        return test::runAsNobody([&] {
            try {
                return InstanceLock::folder() == expected && expectedError == 0 ? 0 : 1;
            } catch (const PosixError& e) {
                return e.errorNumber() == expectedError ? 0 : 2;
            }
        });
    };
    // A runtime folder of someone else's: the temporary folder's instead.
    EXPECT_EQ(asNobody(nobodys, 0), 0);
    // The call above made this folder as nobody. It has to go before one with the test's own user
    // as owner can take its name.
    ASSERT_EQ(::rmdir(nobodys.c_str()), 0);
    // A folder planted under nobody's name by someone else.
    ASSERT_EQ(::mkdir(nobodys.c_str(), 0700), 0);
    EXPECT_EQ(asNobody(nobodys, EPERM), 0);
    ASSERT_EQ(::rmdir(nobodys.c_str()), 0);
    // A link planted there.
    ASSERT_EQ(::symlink(rootsRuntime.c_str(), nobodys.c_str()), 0);
    // The link's target is a real folder, yet the answer is ENOTDIR, so the link is not followed.
    EXPECT_EQ(asNobody(nobodys, ENOTDIR), 0);
}

TEST(InstanceLock, OneHolderAtATimeAndACrashedHoldersFileIsTaken) {
    test::TempTree tree;
    const std::string folder = tree.root();
    // The file exists but no process holds it, so its presence alone must not count as a running
    // instance.
    std::ofstream(folder + "/instance.lock") << "left by a crash";

    auto first = InstanceLock::tryAcquire(folder);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->socketPath(), folder + "/instance.socket");
    // Another process finds it taken.
    EXPECT_EQ(test::runInChild([&] { return InstanceLock::tryAcquire(folder) ? 1 : 0; }), 0);
    first->release();
    // The child's codes are swapped here: 0 now means that it got the lock, which release() must
    // have made possible while this process still runs.
    EXPECT_EQ(test::runInChild([&] { return InstanceLock::tryAcquire(folder) ? 0 : 1; }), 0);
}

}  // namespace
}  // namespace dravik
