#include <gtest/gtest.h>

#include <cerrno>

#include "FaultFs.h"
#include "TempTree.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

TEST(FaultFs, FailsChosenCallsForAsLongAsItLives) {
    test::TempTree tree;
    tree.writeFile("a/b", "x");
    tree.writeFile("a/bc", "x");
    tree.writeFile("once", "x");
    int error = 0;
    {
        test::FaultFs faults;
        EXPECT_EQ(fault::current(), &faults);
        faults.fail(fault::Operation::stat, tree.path("once"), EIO, 1);
        faults.failSubtree(tree.path("a/b"), EACCES);

        EXPECT_FALSE(statNoFollow(tree.path("once"), &error));
        EXPECT_EQ(error, EIO);
        EXPECT_TRUE(statNoFollow(tree.path("once")));  // only the first time
        EXPECT_FALSE(statNoFollow(tree.path("a/b"), &error));
        EXPECT_EQ(error, EACCES);
        EXPECT_FALSE(readRegularFile(tree.path("a/b/inside"), 10));
        EXPECT_TRUE(statNoFollow(tree.path("a/bc")));  // a sibling sharing the prefix is not below it
        EXPECT_GE(faults.log().size(), 4u);
        EXPECT_EQ(faults.log().front(), "stat " + tree.path("once"));
    }
    EXPECT_EQ(fault::current(), nullptr);
    EXPECT_TRUE(statNoFollow(tree.path("a/b")));
}

TEST(FaultFs, OverridesDevicesAndRunsHooksRightBeforeAnOperation) {
    test::TempTree tree;
    tree.writeFile("vol/f", "x");
    test::FaultFs faults;
    faults.overrideDevice(tree.path("vol"), 99);
    EXPECT_EQ(statNoFollow(tree.path("vol/f"))->device, 99u);
    EXPECT_NE(statNoFollow(tree.root())->device, 99u);

    // The hook swaps the file for another between a caller's check and its
    // read; its own file work is real (the injector is out of the way).
    int hooks = 0;
    faults.before(fault::Operation::read, tree.path("vol/f"), [&] {
        ++hooks;
        tree.writeFile("vol/f", "swapped");
        EXPECT_EQ(statNoFollow(tree.path("vol/f"))->device, statNoFollow(tree.root())->device);
    });
    EXPECT_EQ(readRegularFile(tree.path("vol/f"), 100), "swapped");
    EXPECT_EQ(readRegularFile(tree.path("vol/f"), 100), "swapped");
    EXPECT_EQ(hooks, 1);
}

}  // namespace
}  // namespace dravik
