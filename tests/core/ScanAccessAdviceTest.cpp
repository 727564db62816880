/*
 * Checks how ScanAccessAdvice chooses its advice from the access level, the date of the last
 * settings change, the process start and the scan start. The first test supplies these values
 * through Sources, so its rows do not depend on the machine; the others call the real functions on
 * files with set dates and on the running process.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

#include "FaultFs.h"
#include "TempTree.h"
#include "core/ScanAccessAdvice.h"

namespace dravik {
namespace {

using test::FaultFs;
using test::TempTree;

TEST(ScanAccessAdvice, FollowsTheAccessLevelTheSettingsChangeAndWhenTheScanStarted) {
    const Date launched = Date::since1970(1'700'000'000);
    struct Case {
        DiskMapAccessLevel level;
        std::optional<double> changedAfterLaunch;  // seconds; absent: unreadable database
        double scanStartedAfterLaunch;
        ScanAccessAdvice::Case advice;
    };
    using A = ScanAccessAdvice;
    // Both times are seconds relative to the launch, and the limits are strict. With limited
    // access a change 1 second after the launch gives reopen, but one at 0 gives grantAccess. With
    // full access a scan begun at 0 gives scanAgain, and one begun at 1 gives staysPrivate.
    const std::vector<Case> cases{
        {DiskMapAccessLevel::unknown, 60, 60, A::grantAccess},
        {DiskMapAccessLevel::unknown, std::nullopt, -60, A::grantAccess},
        {DiskMapAccessLevel::limited, 1, 0, A::reopen},
        {DiskMapAccessLevel::limited, 0, 0, A::grantAccess},
        {DiskMapAccessLevel::limited, -1, 0, A::grantAccess},
        {DiskMapAccessLevel::limited, std::nullopt, 0, A::grantAccess},
        {DiskMapAccessLevel::full, 60, -3600, A::scanAgain},
        {DiskMapAccessLevel::full, std::nullopt, 0, A::scanAgain},
        {DiskMapAccessLevel::full, std::nullopt, 1, A::staysPrivate},
    };
    for (const auto& c : cases) {
        std::vector<std::string> asked;
        ScanAccessAdvice::Sources sources;
        sources.accessLevel = [&](const std::string& folder) {
            asked.push_back(folder);
            return c.level;
        };
        sources.launchedAt = [&] { return launched; };
        sources.accessSettingsChangedAt = [&]() -> std::optional<Date> {
            if (!c.changedAfterLaunch) return std::nullopt;
            return launched + *c.changedAfterLaunch;
        };
        ScanSnapshot snapshot;
        snapshot.startedAt = launched + c.scanStartedAfterLaunch;
        snapshot.volumeRootPath = "/Volumes/External";  // the start volume decides all the same
        EXPECT_EQ(ScanAccessAdvice::current(snapshot, sources), c.advice)
            << static_cast<int>(c.level) << " " << c.scanStartedAfterLaunch;
        // Comparing with a list of one entry also proves that the level is asked for just once per
        // advice.
        EXPECT_EQ(asked, std::vector<std::string>{"/"});
    }
}

TEST(ScanAccessAdvice, TakesTheLaterDateOfThePrivacyDatabaseFiles) {
    TempTree tree;
    const std::string db = tree.writeFile("TCC.db", "x");
    const std::string wal = tree.writeFile("TCC.db-wal", "x");
    tree.setModified("TCC.db", 1'700'000'000);
    tree.setModified("TCC.db-wal", 1'700'000'500);
    EXPECT_EQ(ScanAccessAdvice::accessSettingsChangedAt({db, wal}), Date::since1970(1'700'000'500));
    // A missing file is skipped and the other one's date counts; there is no date only when
    // neither file can be read.
    EXPECT_EQ(ScanAccessAdvice::accessSettingsChangedAt({db, tree.path("missing")}), Date::since1970(1'700'000'000));
    EXPECT_FALSE(ScanAccessAdvice::accessSettingsChangedAt({tree.path("missing"), tree.path("gone")}));
    // Created only now, so the calls above see the real files. The newer file becomes unreadable,
    // and the answer falls back to the older date.
    FaultFs faults;
    faults.fail(FaultFs::Operation::stat, wal, EACCES);
    EXPECT_EQ(ScanAccessAdvice::accessSettingsChangedAt({db, wal}), Date::since1970(1'700'000'000));
    EXPECT_EQ(ScanAccessAdvice::privacyDatabaseFiles().size(), 2u);
}

TEST(ScanAccessAdvice, KnowsWhenThisProcessStarted) {
    const Date launched = ScanAccessAdvice::launchedAt();
    EXPECT_LE(launched, Date::now());
    // The hour is a generous bound for a long test run, and still catches a start time in the
    // wrong unit or epoch.
    EXPECT_GT(launched, Date::now() - 3600);
    EXPECT_EQ(ScanAccessAdvice::launchedAt(), launched);
    EXPECT_EQ(std::hash<ScanAccessAdvice>()(ScanAccessAdvice::reopen),
              std::hash<ScanAccessAdvice>()(ScanAccessAdvice(ScanAccessAdvice::reopen)));
}

}  // namespace
}  // namespace dravik
