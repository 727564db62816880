#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ChildProcess.h"
#include "TempTree.h"
#include "platform/SystemLog.h"

namespace dravik {
namespace {

// Without a journal (containers, CI) every entry is one line on standard
// error, at either level, naming the subsystem and the category.
TEST(SystemLog, WritesLinesToStandardErrorWithoutAJournal) {
    if (std::filesystem::exists("/run/systemd/journal/socket"))
        GTEST_SKIP() << "a journal runs here: entries go to it, not to standard error";
    test::TempTree tree;
    const std::string errors = tree.path("stderr");
    const int code = test::runInChild([&] {
        const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) return 10;
        SystemLog::system().log("DiskMap", "Reading failed: 100% gone");
        SystemLog::system().notice("HeldFiles", "SIGTERM a%sb (12): sent");
        return 0;
    });
    ASSERT_EQ(code, 0);
    std::ifstream in(errors);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "lk.norvane.dravik[DiskMap]: Reading failed: 100% gone\n"
              "lk.norvane.dravik[HeldFiles]: SIGTERM a%sb (12): sent\n");
}

}  // namespace
}  // namespace dravik
