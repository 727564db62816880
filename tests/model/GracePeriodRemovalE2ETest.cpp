// Final removal end to end: the real model over a fixture home, the engine,
// the real executor and freedesktop Trash, and the real notification service
// through the desktop notification centre on a private session bus with a
// notification server. Registered also as the CTest "maintain_grace_e2e".
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "FakeNotificationServer.h"
#include "FixtureModel.h"
#include "ProcessProbe.h"
#include "SessionBus.h"
#include "maintain/MaintainNotificationService.h"
#include "model/MaintainEngine.h"
#include "platform/FileSystem.h"
#include "platform/linux/SdBusNotificationCenter.h"

namespace dravik::test {
namespace {

// Dates and clock steps are in seconds, so a count of days is multiplied by this: 8 * kDay moves
// the fixture clock by 691'200 seconds.
constexpr double kDay = 86'400;
constexpr const char* kGraceFinished = "Maintain Mode grace period finished";

// The desktop centre, also noting the titles handed to it: the service adds
// on its own queue, and the centre's one-second delay starts only then.
class GraceE2ECentre final : public NotificationCenter {
public:
    explicit GraceE2ECentre(std::shared_ptr<NotificationCenter> centre) : m_centre(std::move(centre)) {}
    NotificationAuthorizationStatus authorizationStatus() override { return m_centre->authorizationStatus(); }
    NotificationAuthorizationStatus requestAuthorization() override { return m_centre->requestAuthorization(); }
    // The title is noted only after the wrapped centre has taken the call. Once added() returns
    // true, the centre's delay is therefore already counting from the present fixture time, and
    // the test may move the clock.
    void add(const std::string& identifier, const std::string& title, const std::string& body,
             double delaySeconds) override {
        m_centre->add(identifier, title, body, delaySeconds);
        std::lock_guard lock(m_mutex);
        m_titles.push_back(title);
    }
    void removePending(const std::vector<std::string>& identifiers) override { m_centre->removePending(identifiers); }
    void removeDelivered(const std::vector<std::string>& identifiers) override {
        m_centre->removeDelivered(identifiers);
    }
    void setDelegate(NotificationCenterDelegate* delegate) override { m_centre->setDelegate(delegate); }
    // Polled by the test while add() may be running on the service's queue, so both take the same
    // lock.
    bool added(const std::string& title) const {
        std::lock_guard lock(m_mutex);
        return std::find(m_titles.begin(), m_titles.end(), title) != m_titles.end();
    }

private:
    std::shared_ptr<NotificationCenter> m_centre;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_titles;
};

TEST(MaintainGraceE2E, AMaintainCleanupEightDaysOldIsRemovedFromTheTrashAtTheFirstWakeup) {
    if (!insideSessionBus()) return rerunUnderSessionBus();
    FakeNotificationServer server;
    ASSERT_TRUE(server.serving());

    AppActivity activity;
    FixtureModel f;
    const std::string cache = f.home.folder("Library/Caches/com.example.grace", 6 * FixtureHome::kMiB, 30);
    // The fixture volume takes the identity that the executor reads from the real disk. With any
    // other one the receipt's volume would not match, and the removal would pause as it does for a
    // volume that is not connected.
    f.volumes[0].id = FileSystemCleanupExecutor(f.home.home(), FileSystemScanScope::home()).checks().currentVolumeID();
    const auto centre = std::make_shared<GraceE2ECentre>(
        std::make_shared<SdBusNotificationCenter>(f.home.clock(), f.executor, activity));
    // Set before f.make(), which builds the model from these dependencies.
    f.dependencies.maintainNotifications = std::make_shared<MaintainNotificationService>(
        "tessik.maintain.proposal", "tessik.maintain.reminder", centre, f.executor);
    TessikModel& m = f.make();
    f.settle();
    const auto engine = MaintainEngine::install(f.modelPointer());
    // Each poll settles the model first, so that work queued by the last step has run before the
    // condition is read. The limit is 30 real seconds, because the fixture clock moves only when
    // the test advances it.
    auto runUntil = [&](const std::function<bool()>& condition) {
        return eventually([&] {
            f.settle();
            return condition();
        }, std::chrono::seconds(30));
    };

    // Maintain Mode's cleanup moves the cache to the Trash.
    ScanSnapshot scan = m.volume().scanner()->scan(FileSystemScanner::Settings{}, {});
    std::set<Uuid> ids;
    // Only the candidate at the cache's own path is chosen. An empty set would mean that the scan
    // did not offer the cache, and the plan below would have nothing to move.
    for (const ScanCandidate& c : scan.candidates)
        if (c.path == cache) ids.insert(c.id);
    ASSERT_EQ(ids.size(), 1u);
    m.scan().publishResults(scan);
    m.review().setActivePlan(m.volume().planner()->makePlan(scan, ids, CleanupOrigin::maintainMode));
    m.cleanup().executeActivePlan(false);
    f.settle();
    m.review().dismissCleanupCompletion();
    ASSERT_EQ(m.receipts().history()->size(), 1u);
    const CleanupRecord moved = m.receipts().history()->front();
    ASSERT_EQ(moved.recoveryItems.size(), 1u);
    const std::string inTrash = moved.recoveryItems[0].recoveryPath;
    const std::string name = inTrash.substr(inTrash.rfind('/') + 1);
    // The freedesktop Trash pairs each entry in files/ with a record in info/, so
    // files/com.example.grace goes with info/com.example.grace.trashinfo. Both have to be there
    // now and both have to be gone after the removal.
    const std::string info = f.home.trashFiles() + "/../info/" + name + ".trashinfo";
    ASSERT_TRUE(pathExistsNoFollow(inTrash));
    ASSERT_TRUE(pathExistsNoFollow(info));

    m.settings().editPreferences([&](AppPreferences& p) {
        p.maintainMode.enabled = true;
        p.maintainMode.permanentlyRemoveStagedItems = true;
        p.maintainMode.trashGraceDays = 7;
        // With the routine check a year away, the overdue receipt is the only reason for the
        // engine to plan an early wake-up.
        p.maintainMode.nextEvaluationAt = f.home.clock().now() + 365 * kDay;
    });
    f.home.clock().advance(8 * kDay);
    engine->resumeMaintainMode();
    // Eight days have passed against a grace of seven, so the receipt is a day overdue. The engine
    // then plans a delay of one second, not zero or a negative one.
    ASSERT_EQ(engine->plannedWakeupDelay(), 1.0);
    f.home.clock().advance(1);
    ASSERT_TRUE(runUntil([&] { return m.receipts().history()->front().permanentlyRemovedAt.has_value(); }))
        << "notice: " << m.navigation().notice().value().value_or("") << "; error: " << m.navigation().errorMessage().value().value_or("");

    EXPECT_FALSE(pathExistsNoFollow(inTrash));
    EXPECT_FALSE(pathExistsNoFollow(info));
    const CleanupRecord& removed = m.receipts().history()->front();
    EXPECT_EQ(removed.recoveryState, RecoveryState::unavailable);
    // The fixture clock has stood still since the one-second step, so the stamp can be compared
    // for equality.
    EXPECT_EQ(removed.permanentlyRemovedAt, f.home.clock().now());
    // Read back through a separate store, so this checks what was saved and not what the model
    // holds in memory.
    const std::vector<CleanupRecord> stored = HistoryStore(f.storeFolder.root()).load();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].recoveryState, RecoveryState::unavailable);
    EXPECT_TRUE(stored[0].permanentlyRemovedAt);

    // The centre delivers a second after the service hands it the notice.
    ASSERT_TRUE(eventually([&] { return centre->added(kGraceFinished); }));
    // Moved only after the hand-over was seen: a delay that started after this step would end at a
    // time the fixture clock never reaches.
    f.home.clock().advance(1);
    EXPECT_TRUE(eventually([&] {
        for (const auto& n : server.notifies())
            if (n.summary == kGraceFinished) return true;
        return false;
    }));
}

}  // namespace
}  // namespace dravik::test
