// The checks an item passes before it moves: one fixture, one broken
// condition per row; the row's reason is what the receipt says, and nothing
// on disk changes.
#include <gtest/gtest.h>

#include <cerrno>

#include "ExecutorFixtures.h"

namespace dravik {
namespace {

using test::FaultFs;
using Op = fault::Operation;

// What a row may alter before the run. The references lead to the test body's own variables, so a
// change to the item reaches the plan made from it later. `path` keeps the approved place even
// when a row points item.path elsewhere.
struct Case {
    test::CacheHome& home;
    FaultFs& faults;
    CleanupPlanItem& item;
    std::string path;  // the approved item
    TrashService* trash = &TrashService::system();
};

struct Row {
    const char* name;
    std::function<void(Case&)> arrange;
    std::string reason;
    bool racy = false;  // the row itself changes the disk mid-run
};

test::SilentTrashService g_silentTrash;

const std::vector<Row>& rows() {
    // The numbers given to beforeNth pick one particular status call on a path, such as the item's
    // second, fourth, fifth or sixth. They follow the order of the executor's checks: one status
    // call more or less in an earlier check makes the fault land on another check, and the row can
    // then report another reason.
    static const std::vector<Row> all{
        {"Protected", [](Case& c) { c.item.safety = SafetyLevel::protected_; }, test::reason::unsafe},
        {"NotRecoverable", [](Case& c) { c.item.recovery = RecoveryMethod::none; }, test::reason::unsafe},
        {"OutsideItsCategory", [](Case& c) { c.item.category = ScanCategory::logs; }, test::reason::unsafe},
        {"Gone", [](Case& c) { renamePath(c.path, c.path + ".moved"); }, test::reason::missing},
        {"StatusUnreadable",
         [](Case& c) { test::beforeNth(c.faults, Op::stat, c.path, 2, [&c] { c.faults.fail(Op::stat, c.path, EIO, 1); }); },
         test::reason::ioError},
        {"SymbolicLink",
         [](Case& c) {
             // The old path still leads to the same folder, now through a link, so the refusal
             // rests on the link and not on what it points to.
             renamePath(c.path, c.path + ".real");
             c.home.tree.symlink(c.path + ".real", "home/Library/Caches/com.example.app");
         },
         test::reason::unsafe},
        {"FolderNotWritable",
         [](Case& c) { c.faults.fail(Op::other, PathRules::deletingLastComponent(c.path), EACCES); },
         test::reason::notAllowed},
        {"ItemNotWritable", [](Case& c) { c.faults.fail(Op::other, c.path, EACCES); }, test::reason::notAllowed},
        {"StampUnreadable",
         [](Case& c) { test::beforeNth(c.faults, Op::stat, c.path, 4, [&c] { c.faults.fail(Op::stat, c.path, EIO, 1); }); },
         test::reason::ioError},
        {"NoIdentity", [](Case& c) { c.item.fileSystemIdentity.reset(); }, test::reason::notApproved},
        {"OtherFile", [](Case& c) { c.item.fileSystemIdentity->fileID += 1; }, test::reason::notApproved},
        {"OtherDevice", [](Case& c) { c.item.fileSystemIdentity->deviceID += 1; }, test::reason::notApproved},
        {"LinkedParentPointingInside",
         [](Case& c) {
             // The link resolves inside the caches folder, so only the walk sees it.
             c.home.tree.makeDir("home/Library/Caches/real");
             // The approved folder now lies at real/com.example.app, and group/com.example.app
             // reaches it through the link. A rename keeps the identity, so the identity check
             // passes and the refusal comes from the walk over the parent folders.
             renamePath(c.path, c.home.cachePath("real/com.example.app"));
             c.home.tree.symlink("real", "home/Library/Caches/group");
             c.item.path = c.home.cachePath("group/com.example.app");
         },
         test::reason::crossesLink},
        {"ParentOnAnotherDevice",
         [](Case& c) {
             c.faults.changeStatus(PathRules::deletingLastComponent(c.path), [](FileStatus& s) { s.device += 1; });
         },
         test::reason::crossesLink},
        {"SwappedBeforeTheWalk",
         [](Case& c) { test::beforeNth(c.faults, Op::stat, c.path, 5, [&c] { test::swapForAnotherFolder(c.path); }); },
         test::reason::changedWhileValidating, true},
        {"MountInside", [](Case& c) { c.faults.overrideDevice(c.path + "/sub", 4242); }, test::reason::containsVolume},
        {"SwappedBeforeMeasuring",
         [](Case& c) { test::beforeNth(c.faults, Op::stat, c.path, 6, [&c] { test::swapForAnotherFolder(c.path); }); },
         test::reason::changedWhileValidating, true},
        {"OneByteLarger", [](Case& c) { c.item.expectedSize -= 1; }, test::reason::changedAfterScan},
        {"NewerByMoreThanASecond",
         [](Case& c) { c.item.expectedModifiedAt = *c.item.expectedModifiedAt - 1.001; },
         test::reason::changedAfterScan},
        {"OlderByMoreThanASecond",
         [](Case& c) { c.item.expectedModifiedAt = *c.item.expectedModifiedAt + 1.001; },
         test::reason::changedAfterScan},
        {"RootReplacedWhileValidating",
         [](Case& c) {
             // The counter lives inside the lambda. The first status of the home comes out
             // unchanged; from the second on the inode is one higher, which looks like another
             // folder at the same path.
             c.faults.changeStatus(c.home.home, [n = 0](FileStatus& s) mutable {
                 if (++n >= 2) s.inode += 1;
             });
         },
         test::reason::changedWhileValidating},
        {"FolderChangedAfterMeasuring",
         [](Case& c) {
             // The new file appears in the subfolder right before its second status call, so what
             // was seen the first time no longer holds.
             test::beforeNth(c.faults, Op::stat, c.path + "/sub", 2,
                             [&c] { c.home.tree.writeFile("home/Library/Caches/com.example.app/sub/new", "n"); });
         },
         test::reason::changedAfterScan, true},
        {"TrashRefusesTheMove", [](Case& c) { c.faults.fail(Op::rename, c.path, EIO); }, test::reason::ioError},
        {"TrashTellsNoPlace", [](Case& c) { c.trash = &g_silentTrash; }, test::reason::notConfirmed},
    };
    return all;
}

class CheckTable : public ::testing::TestWithParam<Row> {};

TEST_P(CheckTable, RefusesWithItsReasonAndTouchesNothing) {
    const Row& row = GetParam();
    test::CacheHome home;
    const std::string path = home.makeCache("com.example.app");
    CleanupPlanItem item = test::planItemFor(path, ScanCategory::caches, "Example cache");
    FaultFs faults;
    Case c{home, faults, item, path};
    row.arrange(c);
    // Taken after arrange, so what the row did beforehand belongs to the starting state and just
    // the changes made during the run count.
    const auto before = test::diskState(home.home);

    FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home(), *c.trash);
    // What the executor looks up as it is made (where Dravik's own folders
    // really are) is no look at the item.
    const std::size_t setUpCalls = faults.log().size();
    const CleanupRecord receipt = executor.execute(test::planOf({item}), Uuid::random(), {}).record;
    const auto calls = faults.log();

    ASSERT_EQ(receipt.failures.size(), 1u);
    EXPECT_EQ(receipt.failures[0].reason, row.reason);
    EXPECT_EQ(receipt.failures[0].displayName, "Example cache");
    EXPECT_TRUE(receipt.recoveryItems.empty());
    EXPECT_EQ(receipt.recoveryState, RecoveryState::unavailable);
    // Both halves of the Trash are checked: a record left in info without its file would list an
    // item that never arrived.
    EXPECT_TRUE(test::namesIn(home.trash.files()).empty());
    EXPECT_TRUE(test::namesIn(home.trash.info()).empty());
    // Racy rows change the disk from a hook inside execute, after the snapshot, so a difference
    // there would be the row's own doing.
    if (!row.racy) {
        EXPECT_EQ(test::diskState(home.home), before);
    }
    // These two conditions are decided from the plan item alone, so the run adds no disk call to
    // those made during set-up.
    if (item.safety == SafetyLevel::protected_ || item.recovery == RecoveryMethod::none) {
        EXPECT_EQ(calls.size(), setUpCalls) << "refused without looking at the disk";
    }
}

// GoogleTest builds the test names from these, so a row's name must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Executor, CheckTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The tolerance is inclusive: exactly one second apart still moves.
TEST(CheckTableEdges, ADateExactlyOneSecondApartStillMoves) {
    // Together with the rows shifted by 1.001 this fixes the border from both sides: a difference
    // of 1.0 moves, 1.001 is refused. Each shift gets a home of its own, since a run moves its
    // cache away.
    for (double shift : {-1.0, 1.0}) {
        test::CacheHome home;
        const std::string path = home.makeCache("com.example.app");
        CleanupPlanItem item = test::planItemFor(path, ScanCategory::caches, "Example cache");
        item.expectedModifiedAt = *item.expectedModifiedAt + shift;
        FileSystemCleanupExecutor executor(home.home, FileSystemScanScope::home());
        const CleanupRecord receipt = executor.execute(test::planOf({item}), Uuid::random(), {}).record;
        EXPECT_TRUE(receipt.failures.empty()) << shift << ": " << receipt.failures[0].reason;
        EXPECT_EQ(receipt.recoveryItems.size(), 1u);
    }
}

}  // namespace
}  // namespace dravik
