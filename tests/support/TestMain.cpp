// GoogleTest main for every test executable. Before any test runs, HOME and
// the XDG folders point into a private temporary folder, so no test can read
// or change the real home, Trash or settings even if it forgets its own guard.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "Environment.h"
#include "TempTree.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    auto sessionRoot = std::make_unique<dravik::test::TempTree>();
    dravik::test::EnvironmentGuard environment(sessionRoot->root());
    int result = RUN_ALL_TESTS();
    return result;
}
