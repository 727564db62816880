// Final removal end to end: the real model over a fixture home, the engine,
// the real executor and freedesktop Trash, and the real notification service
// through the desktop notification centre on a private session bus with a
// notification server. Registered also as the CTest "maintain_grace_e2e".
#include <gtest/gtest.h>

#include "FakeNotificationServer.h"
#include "FixtureModel.h"
#include "ProcessProbe.h"
#include "SessionBus.h"
#include "TessikModelTesting.h"
#include "maintain/MaintainNotificationService.h"
#include "model/MaintainEngine.h"
#include "platform/FileSystem.h"
#include "platform/linux/SdBusNotificationCenter.h"

namespace dravik::test {
namespace {

constexpr double kDay = 86'400;

TEST(MaintainGraceE2E, AMaintainCleanupEightDaysOldIsRemovedFromTheTrashAtTheFirstWakeup) {
    if (!insideSessionBus()) return rerunUnderSessionBus();
    FakeNotificationServer server;
    ASSERT_TRUE(server.serving());

    AppActivity activity;
    FixtureModel f;
    const std::string cache = f.home.folder("Library/Caches/com.example.grace", 6 * FixtureHome::kMiB, 30);
    f.volumes[0].id = FileSystemCleanupExecutor(f.home.home(), FileSystemScanScope::home()).checks().currentVolumeID();
    f.dependencies.maintainNotifications = std::make_shared<MaintainNotificationService>(
        "tessik.maintain.proposal", "tessik.maintain.reminder",
        std::make_shared<SdBusNotificationCenter>(f.home.clock(), f.executor, activity), f.executor);
    TessikModel& m = f.make();
    f.settle();
    const auto engine = MaintainEngine::install(f.modelPointer());
    auto runUntil = [&](const std::function<bool()>& condition) {
        return eventually([&] {
            f.settle();
            return condition();
        }, std::chrono::seconds(30));
    };

    // Maintain Mode's cleanup moves the cache to the Trash.
    ScanSnapshot scan = m.scanner()->scan(FileSystemScanner::Settings{}, {});
    std::set<Uuid> ids;
    for (const ScanCandidate& c : scan.candidates)
        if (c.path == cache) ids.insert(c.id);
    ASSERT_EQ(ids.size(), 1u);
    TessikModelTesting::setSnapshot(m, scan);
    m.setActivePlan(m.planner()->makePlan(scan, ids, CleanupOrigin::maintainMode));
    m.executeActivePlan(false);
    f.settle();
    m.dismissCleanupCompletion();
    ASSERT_EQ(m.history()->size(), 1u);
    const CleanupRecord moved = m.history()->front();
    ASSERT_EQ(moved.recoveryItems.size(), 1u);
    const std::string inTrash = moved.recoveryItems[0].recoveryPath;
    const std::string name = inTrash.substr(inTrash.rfind('/') + 1);
    const std::string info = f.home.trashFiles() + "/../info/" + name + ".trashinfo";
    ASSERT_TRUE(pathExistsNoFollow(inTrash));
    ASSERT_TRUE(pathExistsNoFollow(info));

    m.editPreferences([&](AppPreferences& p) {
        p.maintainMode.enabled = true;
        p.maintainMode.permanentlyRemoveStagedItems = true;
        p.maintainMode.trashGraceDays = 7;
        p.maintainMode.nextEvaluationAt = f.home.clock().now() + 365 * kDay;
    });
    f.home.clock().advance(8 * kDay);
    engine->resumeMaintainMode();
    ASSERT_EQ(engine->plannedWakeupDelay(), 1.0);
    f.home.clock().advance(1);
    ASSERT_TRUE(runUntil([&] { return m.history()->front().permanentlyRemovedAt.has_value(); }))
        << "notice: " << m.notice().value().value_or("") << "; error: " << m.errorMessage().value().value_or("");

    EXPECT_FALSE(pathExistsNoFollow(inTrash));
    EXPECT_FALSE(pathExistsNoFollow(info));
    const CleanupRecord& removed = m.history()->front();
    EXPECT_EQ(removed.recoveryState, RecoveryState::unavailable);
    EXPECT_EQ(removed.permanentlyRemovedAt, f.home.clock().now());
    const std::vector<CleanupRecord> stored = HistoryStore(f.storeFolder.root()).load();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].recoveryState, RecoveryState::unavailable);
    EXPECT_TRUE(stored[0].permanentlyRemovedAt);

    f.home.clock().advance(1);  // the centre delivers a second after the post
    EXPECT_TRUE(eventually([&] {
        for (const auto& n : server.notifies())
            if (n.summary == "Maintain Mode grace period finished") return true;
        return false;
    }));
}

}  // namespace
}  // namespace dravik::test
