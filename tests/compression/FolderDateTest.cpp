// A folder's dates come back after the run's own changes inside it, and
// stay as another process left them.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "FaultFs.h"
#include "TempTree.h"
#include "compression/FolderDate.h"

namespace dravik {
namespace {

// Checks that FolderDate puts back a folder's modification time after changes made through its
// change(), and keeps a time that someone else has moved. The object is built before the first
// change, so that it can note the date to return to. change() runs the function it is given and
// hands on its result, and restore() comes last. Two tests read a log of file system calls to show
// that restore() wrote nothing.
UnixTimestamp modifiedOf(const std::string& path) { return statNoFollow(path)->modifiedTime; }

// Far enough in the past that any new change in the folder shows. The quarter second is exact in
// binary, so fractions are compared too.
constexpr double kPast = 1500000000.25;

// Creating an entry moves the folder's own date; writing again to a file that exists would not.
void touchIn(const std::string& folder, const std::string& name) {
    std::ofstream(folder + "/" + name) << "x";
}

TEST(FolderDate, OwnChangesAreUndone) {
    test::TempTree tree;
    const std::string folder = tree.makeDir("folder");
    tree.setModified("folder", kPast);
    const UnixTimestamp before = modifiedOf(folder);

    FolderDate date(folder);
    date.change([&] { touchIn(folder, "a"); });
    // Cleared first, so that ENOSPC afterwards can only come from the change itself.
    errno = 0;
    const int answer = date.change([&] {
        std::remove((folder + "/a").c_str());
        errno = ENOSPC;  // as a failing change leaves it
        return 7;
    });
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(errno, ENOSPC) << "the change's errno survives the checks";
    // Shows that the date really moved, without which the check after restore() would prove
    // nothing.
    EXPECT_NE(modifiedOf(folder), before);
    date.restore();
    EXPECT_EQ(modifiedOf(folder), before);
    EXPECT_FALSE(date.changedByOthers());
}

TEST(FolderDate, AnotherProcessesChangeIsKept) {
    for (const bool betweenChanges : {true, false}) {
        SCOPED_TRACE(betweenChanges ? "between two changes" : "after the last change");
        test::TempTree tree;
        const std::string folder = tree.makeDir("folder");
        tree.setModified("folder", kPast);
        FolderDate date(folder);
        date.change([&] { touchIn(folder, "ours"); });
        // Another process adds a file, once the kernel's coarse clock (a
        // few milliseconds a tick) can show it as a new date.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ASSERT_EQ(test::runInChild([&] {
                      touchIn(folder, "theirs");
                      return 0;
                  }),
                  0);
        const UnixTimestamp theirs = modifiedOf(folder);
        if (betweenChanges) {
            // This removal moves the date once more, so the other process's change has to be
            // noticed before it runs.
            date.change([&] { std::remove((folder + "/ours").c_str()); });
            EXPECT_TRUE(date.changedByOthers());
        }
        const UnixTimestamp last = modifiedOf(folder);
        date.restore();
        EXPECT_EQ(modifiedOf(folder), last);
        EXPECT_NE(modifiedOf(folder).seconds, static_cast<std::int64_t>(kPast));
        // Only here is the other process's date still the last one.
        if (!betweenChanges) {
            EXPECT_EQ(last, theirs);
        }
    }
}

TEST(FolderDate, AFolderWhoseStatusFailedIsNeverTouched) {
    test::TempTree tree;
    const std::string folder = tree.makeDir("folder");
    tree.setModified("folder", kPast);
    // Optional, so that the object can be built while the fault is active and outlive it.
    std::optional<FolderDate> date;
    {
        test::FaultFs faults;
        faults.fail(fault::Operation::stat, folder, EACCES, 1);
        date.emplace(folder);
    }
    date->change([&] { touchIn(folder, "a"); });
    const UnixTimestamp changed = modifiedOf(folder);
    test::FaultFs faults;  // logs every call from here on
    date->restore();
    EXPECT_EQ(modifiedOf(folder), changed);
    for (const auto& line : faults.log()) EXPECT_EQ(line.find("write"), std::string::npos) << line;
}

TEST(FolderDate, NothingChangedNothingSet) {
    test::TempTree tree;
    const std::string folder = tree.makeDir("folder");
    tree.setModified("folder", kPast);
    FolderDate date(folder);
    test::FaultFs faults;  // logs every call
    date.restore();
    for (const auto& line : faults.log()) EXPECT_NE(line, "write " + folder);
}

}  // namespace
}  // namespace dravik
