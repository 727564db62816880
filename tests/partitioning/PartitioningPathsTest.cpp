// Where the conversion record and the saved partition tables go.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ManualClock.h"
#include "TempTree.h"
#include "partitioning/PartitioningPaths.h"
#include "platform/Paths.h"

namespace dravik {
namespace {

// Any stat failure counts as absent, not just a missing entry.
bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

TEST(PartitioningPaths, NameTheirFilesWithoutCreatingAnything) {
    const std::string support = Paths::applicationSupportDirectory();
    EXPECT_EQ(PartitioningPaths::conversionURL(), support + "/Partitioning/conversion.json");
    EXPECT_FALSE(exists(support + "/Partitioning"));

    test::TempTree tree;
    const std::string folder = tree.path("snapshots");
    // The fraction .987 shows how seconds become part of a file name: they are cut, not rounded,
    // so the snapshot ends in 1765432109 and not 1765432110.
    test::ManualClock clock(Date::since1970(1'765'432'109.987));
    EXPECT_EQ(PartitioningPaths::snapshotURL("70AE5D6F-9524", folder, clock),
              folder + "/partition-table-70AE5D6F-9524-1765432109.json");
    // The folder was only named by tree.path, so it would exist here only if snapshotURL had made
    // it.
    EXPECT_FALSE(exists(folder));
}

}  // namespace
}  // namespace dravik
