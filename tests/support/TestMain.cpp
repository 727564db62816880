// GoogleTest main for every test executable. Before any test runs, HOME and
// the XDG folders point into a private temporary folder, so no test can read
// or change the real home, Trash or settings even if it forgets its own guard.
// The locale and time zone are fixed here as well as in CTest's environment,
// so that a program run by hand formats numbers and dates as it does there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "Environment.h"
#include "TempTree.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A death test's child (this program run again to die in one statement)
    // inherits the folders and settings below from its parent: it makes no
    // folders of its own, which nothing would remove once it died.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return RUN_ALL_TESTS();
    auto sessionRoot = std::make_unique<dravik::test::TempTree>();
    dravik::test::EnvironmentGuard environment(sessionRoot->root());
    // Before anything reads them: ICU and Qt take their default locale from these once.
    environment.set("LANG", "en_US.UTF-8");
    environment.set("LC_ALL", "en_US.UTF-8");
    environment.set("TZ", "UTC");
    tzset();
    int result = RUN_ALL_TESTS();
    return result;
}
