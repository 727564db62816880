/*
 * Checks how CleanupPlanner turns a scan snapshot and a set of selected ids into a plan, or
 * refuses with a TessikError of a certain kind. The fixture sets up a small home folder in a
 * temporary tree and builds ordinary candidates and snapshots, which the tests then change in one
 * respect. One test sends a table of snapshots through errorOf to pin down the refusals and their
 * order. The other makes whole plans and checks which items survive, their order and where the
 * plan's fields come from. Scan ages are counted from the one manual clock that snapshots and
 * planner share.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Environment.h"
#include "ManualClock.h"
#include "TempTree.h"
#include "core/CleanupPlanner.h"
#include "core/TessikError.h"

namespace dravik {
namespace {

using test::EnvironmentGuard;
using test::ManualClock;
using test::TempTree;
using Kind = TessikError::Kind;

// Sets only the last byte, so ids are the same on every run and differ whenever n does.
Uuid idNumber(std::uint8_t n) {
    Uuid::Bytes bytes{};
    bytes[15] = n;
    return Uuid(bytes);
}

class CleanupPlannerTest : public ::testing::Test {
protected:
    // The link in Caches leads out of the home folder, and the row for a path through a linked
    // folder depends on it.
    CleanupPlannerTest() : environment(tree.root()), home(environment.home()) {
        tree.makeDir("home/Library/Caches/com.app");
        tree.writeFile("home/Projects/app/target/.rustc_info.json", "{}");
        tree.makeDir("outside");
        tree.symlink(tree.path("outside"), "home/Library/Caches/linked");
    }

    // Only fills in fields and creates nothing on disk, so some planned paths, such as
    // Library/Caches/Lib, don't exist there. Size, count and identity follow from n: number 3 has
    // 3000 bytes, 3 items and identity {1, 3}.
    ScanCandidate candidate(std::uint8_t n, const std::string& relative, ScanCategory category = ScanCategory::caches,
                            SafetyLevel safety = SafetyLevel::safe) const {
        ScanCandidate c;
        c.id = idNumber(n);
        c.category = category;
        c.displayName = "item " + std::to_string(n);
        c.path = home + "/" + relative;
        c.size = 1000 * n;
        c.itemCount = n;
        c.safety = safety;
        c.fileSystemIdentity = FileSystemIdentity{1, n};
        return c;
    }

    // A negative age puts completion in the future: -30 gives now + 30 seconds. The volume values
    // differ from the planner's own ID, so a test can tell which source a plan used.
    ScanSnapshot snapshot(std::vector<ScanCandidate> candidates, double ageSeconds = 60,
                          ScanStatus status = ScanStatus::ready) const {
        ScanSnapshot s;
        s.id = idNumber(200);
        s.status = status;
        s.completedAt = clock.now() - ageSeconds;
        s.startedAt = s.completedAt - 5;
        s.candidates = std::move(candidates);
        s.volumeID = "snapshot-volume";
        s.volumeName = "Snapshot Disk";
        s.volumeRootPath = "/media/snapshot";
        return s;
    }

    CleanupPlanner planner(std::optional<std::string> volumeID = "planner-volume") const {
        return CleanupPlanner(SafePathPolicy(home, FileSystemScanScope::home()), volumeID, std::nullopt, std::nullopt,
                              clock);
    }

    // Returns nullopt when a plan was made. Only TessikError is caught, so any other exception
    // fails the test instead of passing for a refusal.
    std::optional<Kind> errorOf(const ScanSnapshot& s, const std::set<Uuid>& ids) const {
        try {
            planner().makePlan(s, ids, CleanupOrigin::manual);
        } catch (const TessikError& e) {
            return e.kind();
        }
        return std::nullopt;
    }

    // Members are initialized in this order, whatever the constructor's list says. The environment
    // needs the tree's root and home is read from the environment, so moving one of them up would
    // use an object before it exists.
    TempTree tree;
    EnvironmentGuard environment;
    std::string home;
    ManualClock clock;
};

TEST_F(CleanupPlannerTest, RefusesInTheDocumentedOrder) {
    const auto good = candidate(1, "Library/Caches/com.app");
    // Changed candidates carry number 9, which is why their rows select idNumber(9).
    auto with = [&](std::function<void(ScanCandidate&)> change) {
        ScanCandidate c = candidate(9, "Library/Caches/other");
        change(c);
        return c;
    };
    struct Case {
        const char* what;
        ScanSnapshot snapshot;
        std::set<Uuid> ids;
        std::optional<Kind> expected;
    };
    // Rows with two problems fix the order of the checks: a scan 86,401 seconds old with nothing
    // selected gives staleScan, not emptySelection. The limit is one day inclusive and counts both
    // ways, so 86,400 and -30 pass while 86,401 and -86,401 are refused. An id that occurs twice
    // in the scan is as stale as one that is missing. In the last row the protected item lies
    // inside a selected safe folder; it must refuse the whole plan rather than vanish as an inner
    // item.
    std::vector<Case> cases{
        {"never scanned, even with a selection", snapshot({good}, 60, ScanStatus::neverScanned), {good.id}, Kind::noScan},
        {"exactly a day old", snapshot({good}, 86'400), {good.id}, std::nullopt},
        {"a second more than a day", snapshot({good}, 86'401), {good.id}, Kind::staleScan},
        {"age is checked before the selection", snapshot({good}, 86'401), {}, Kind::staleScan},
        {"completed in the near future (clock skew)", snapshot({good}, -30), {good.id}, std::nullopt},
        {"completed more than a day in the future", snapshot({good}, -86'401), {good.id}, Kind::staleScan},
        {"cancelled scans still plan", snapshot({good}, 60, ScanStatus::cancelled), {good.id}, std::nullopt},
        {"failed scans still plan", snapshot({good}, 60, ScanStatus::failed), {good.id}, std::nullopt},
        {"empty selection", snapshot({good}), {}, Kind::emptySelection},
        {"one id not in the scan", snapshot({good}), {good.id, idNumber(77)}, Kind::staleSelection},
        {"an empty scan", snapshot({}), {good.id}, Kind::staleSelection},
        {"an id twice in the scan", snapshot({good, good}), {good.id}, Kind::staleSelection},
        {"an id twice and another missing", snapshot({good, good}), {good.id, idNumber(78)}, Kind::staleSelection},
        {"protected", snapshot({with([](auto& c) { c.safety = SafetyLevel::protected_; })}), {idNumber(9)},
         Kind::protectedItem},
        {"not recoverable", snapshot({with([](auto& c) { c.recovery = RecoveryMethod::none; })}), {idNumber(9)},
         Kind::protectedItem},
        {"changed", snapshot({with([](auto& c) { c.state = CandidateState::changed; })}), {idNumber(9)}, Kind::unsafePath},
        {"missing", snapshot({with([](auto& c) { c.state = CandidateState::missing; })}), {idNumber(9)}, Kind::unsafePath},
        {"locked", snapshot({with([](auto& c) { c.state = CandidateState::locked; })}), {idNumber(9)}, Kind::unsafePath},
        {"permission denied", snapshot({with([](auto& c) { c.state = CandidateState::permissionDenied; })}),
         {idNumber(9)}, Kind::unsafePath},
        {"no identity", snapshot({with([](auto& c) { c.fileSystemIdentity.reset(); })}), {idNumber(9)}, Kind::unsafePath},
        {"outside its category", snapshot({with([](auto& c) { c.category = ScanCategory::logs; })}), {idNumber(9)},
         Kind::unsafePath},
        {"through a linked folder", snapshot({with([&](auto& c) { c.path = home + "/Library/Caches/linked/x"; })}),
         {idNumber(9)}, Kind::unsafePath},
        {"a relative path", snapshot({with([](auto& c) { c.path = "Library/Caches/x"; })}), {idNumber(9)},
         Kind::unsafePath},
        {"a protected item nested in a selected safe folder",
         snapshot({good, candidate(2, "Library/Caches/com.app/x", ScanCategory::caches, SafetyLevel::protected_)}),
         {good.id, idNumber(2)}, Kind::protectedItem},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.snapshot, c.ids), c.expected) << c.what;
}

TEST_F(CleanupPlannerTest, KeepsOnlyOuterItemsInTheScansOrder) {
    const auto app = candidate(1, "Library/Caches/com.app");
    const auto inner = candidate(2, "Library/Caches/com.app/sub", ScanCategory::caches, SafetyLevel::review);
    // Lib is a prefix of Library as text, but neither folder contains the other. Both must
    // survive, so nesting has to be judged by whole path components.
    const auto lib = candidate(3, "Library/Caches/Lib");
    const auto library = candidate(4, "Library/Caches/Library");
    // This candidate and the next name the same folder apart from the trailing slash, so only one
    // of them may be planned.
    auto copies = candidate(5, "Projects/app/target", ScanCategory::developer);
    copies.selection = CandidateSelection{CandidateSelection::Rule::oldBuildCopies, 3, std::nullopt};
    const auto whole = candidate(6, "Projects/app/target/", ScanCategory::developer, SafetyLevel::review);
    const auto logs = candidate(7, "Library/Logs/app.log", ScanCategory::logs);

    // The old-copies candidate comes first in the scan; the whole folder
    // still wins because the sort puts candidates without a selection first.
    ScanSnapshot s = snapshot({copies, inner, library, app, whole, lib, logs});
    CleanupPlan plan = planner().makePlan(s, {app.id, inner.id, lib.id, library.id, copies.id, whole.id, logs.id},
                                          CleanupOrigin::makeRoom);
    std::vector<Uuid> planned;
    for (const auto& item : plan.items) planned.push_back(item.candidateID);
    // The scan's order without inner, which lies in app, and copies, which whole covers. Library
    // stands before app although its id number is higher, so the order doesn't come from the ids.
    EXPECT_EQ(planned, (std::vector<Uuid>{library.id, app.id, whole.id, lib.id, logs.id}));

    EXPECT_EQ(plan.snapshotID, s.id);
    EXPECT_EQ(plan.createdAt, clock.now());
    EXPECT_EQ(plan.origin, CleanupOrigin::makeRoom);
    // The planner's own ID wins over the snapshot's, while the name and root path below come from
    // the snapshot.
    EXPECT_EQ(plan.volumeID, "planner-volume");
    EXPECT_EQ(plan.volumeName, "Snapshot Disk");
    EXPECT_EQ(plan.volumeRootPath, "/media/snapshot");
    EXPECT_FALSE(plan.pickedForYou);
    for (const auto& item : plan.items) {
        EXPECT_EQ(item.recovery, RecoveryMethod::trash);
        // A plan item gets an id of its own; candidateID is its link back to the scan.
        EXPECT_NE(item.id, item.candidateID);
    }
    // Index 1 is app in the order checked above.
    EXPECT_EQ(plan.items[1].expectedSize, app.size);
    EXPECT_EQ(plan.items[1].fileSystemIdentity, app.fileSystemIdentity);

    // The inner item alone plans; a selection is carried without its copies.
    EXPECT_EQ(planner().makePlan(s, {inner.id}, CleanupOrigin::manual).items.size(), 1u);
    // With whole not selected, nothing covers the old copies and they are planned by themselves.
    CleanupPlan listed = planner(std::nullopt).makePlan(s, {copies.id}, CleanupOrigin::manual);
    ASSERT_EQ(listed.items.size(), 1u);
    ASSERT_TRUE(listed.items[0].selection);
    EXPECT_EQ(listed.items[0].selection->keptCrates, 3);
    // The copies stay unset until the folder is listed, and that is what makes needsListing true.
    EXPECT_FALSE(listed.items[0].selection->copies);
    EXPECT_TRUE(listed.needsListing());
    // This planner was built without a volume ID, so the snapshot's is used.
    EXPECT_EQ(listed.volumeID, "snapshot-volume");
}

}  // namespace
}  // namespace dravik
