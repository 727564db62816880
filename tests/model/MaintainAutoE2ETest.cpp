// Maintain Mode end to end: the real model over a fixture home, the engine,
// the real notification service through the desktop notification centre on
// a private session bus with a notification server, and the freedesktop
// Trash. Registered also as the CTest "maintain_auto_e2e".
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>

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

// The real centre, with the identifiers it was given written down.
class IdentifyingCenter final : public NotificationCenter {
public:
    explicit IdentifyingCenter(std::shared_ptr<NotificationCenter> inner) : m_inner(std::move(inner)) {}
    NotificationAuthorizationStatus authorizationStatus() override { return m_inner->authorizationStatus(); }
    NotificationAuthorizationStatus requestAuthorization() override { return m_inner->requestAuthorization(); }
    // Identifier and title are joined with a space into one entry, the form that the check at the
    // end of the test looks for.
    void add(const std::string& identifier, const std::string& title, const std::string& body,
             double delaySeconds = kLeastNotificationDelay) override {
        {
            // The inner scope drops the lock before the wrapped centre is called, so m_mutex is
            // not held while that code runs.
            std::lock_guard lock(m_mutex);
            m_added.push_back(identifier + " " + title);
        }
        m_inner->add(identifier, title, body, delaySeconds);
    }
    void removePending(const std::vector<std::string>& identifiers) override { m_inner->removePending(identifiers); }
    void removeDelivered(const std::vector<std::string>& identifiers) override {
        m_inner->removeDelivered(identifiers);
    }
    void setDelegate(NotificationCenterDelegate* delegate) override { m_inner->setDelegate(delegate); }
    // Returns a copy, as the lock ends with this call and the service may add further entries from
    // its queue afterwards.
    std::vector<std::string> added() const {
        std::lock_guard lock(m_mutex);
        return m_added;
    }

private:
    std::shared_ptr<NotificationCenter> m_inner;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_added;
};

// Compares the whole title. Call it from a polling loop, since the message reaches the server over
// the bus some time after the centre sends it.
bool serverGot(const FakeNotificationServer& server, const std::string& summary) {
    for (const auto& n : server.notifies())
        if (n.summary == summary) return true;
    return false;
}

TEST(MaintainAutoE2E, AnOldCacheIsAnnouncedMovedAfterTheNoticeAndReceipted) {
    // Without a private session bus the test starts itself again under one and leaves, so the rest
    // runs only where the notification server can be reached.
    if (!insideSessionBus()) return rerunUnderSessionBus();
    FakeNotificationServer server;
    ASSERT_TRUE(server.serving());

    AppActivity activity;
    FixtureModel f;
    const std::string cache = f.home.folder("Library/Caches/com.example.old", 6 * FixtureHome::kMiB, 30);
    auto center = std::make_shared<IdentifyingCenter>(
        std::make_shared<SdBusNotificationCenter>(f.home.clock(), f.executor, activity));
    f.dependencies.maintainNotifications =
        std::make_shared<MaintainNotificationService>("tessik.maintain.proposal", "tessik.maintain.reminder", center,
                                                      f.executor);
    // The preferences are stored before the model is made, and loadInitialState has the model read
    // them. Maintain Mode is thus on from start-up, as in a launch with saved settings, and not
    // switched on by an edit.
    AppPreferences preferences;
    preferences.maintainMode.enabled = true;
    preferences.maintainMode.operation = MaintainModeOperation::automaticAfterNotice;
    f.storePreferences(preferences);
    f.dependencies.loadInitialState = true;
    TessikModel& m = f.make();
    const auto engine = MaintainEngine::install(f.modelPointer());
    // Settles the model before each look at the condition, so that a scan or an answer still
    // queued can take effect. The limit is in real seconds and does not depend on the fixture
    // clock.
    auto runUntil = [&](const std::function<bool()>& condition) {
        return eventually([&] {
            f.settle();
            return condition();
        }, std::chrono::seconds(30));
    };

    // Start-up reads the permission and resumes the schedule: the missing
    // check is due in a second.
    ASSERT_TRUE(runUntil([&] { return engine->plannedWakeupDelay() == 1.0; }));
    // Start-up has read the permission by now. The automatic operation must have survived that, or
    // the notice below would not lead to a move.
    ASSERT_EQ(m.settings().preferences().maintainMode.operation, MaintainModeOperation::automaticAfterNotice);
    f.home.clock().advance(1);
    // The state streamed after the assertion is read only when the wait fails, to show at which
    // stage the run stopped.
    ASSERT_TRUE(runUntil([&] { return m.settings().preferences().maintainMode.pendingProposal.has_value(); }))
        << "notice: " << m.navigation().notice().value().value_or("") << "; error: " << m.navigation().errorMessage().value().value_or("")
        << "; scanning: " << m.activity().isScanning().value() << "; working: " << m.activity().maintainIsWorking().value()
        << "; permission: " << static_cast<int>(m.maintain().maintainNotificationAuthorization().value())
        << "; operation: " << static_cast<int>(m.settings().preferences().maintainMode.operation)
        << "; candidates: " << m.scan().snapshot()->candidates.size();
    const MaintainProposal proposal = *m.settings().preferences().maintainMode.pendingProposal;
    // The only old cache in the home is the only thing proposed, so the single move checked below
    // can be traced to this proposal.
    ASSERT_EQ(proposal.items.size(), 1u);
    EXPECT_EQ(proposal.items[0].path, cache);
    f.home.clock().advance(1);  // the centre delivers a second after the post
    ASSERT_TRUE(eventually([&] { return serverGot(server, "Maintain Mode cleanup scheduled"); }));
    // The announcement alone moves nothing; the cache stays where it is until the notice has
    // ended.
    EXPECT_TRUE(pathExistsNoFollow(cache));

    // The notice ends after 24 hours: the safety scan, then the move.
    f.home.clock().advance(24 * 3'600);
    // Waits for the receipt and also for the engine to be done, as the receipt alone does not show
    // that the run has ended.
    ASSERT_TRUE(runUntil([&] { return !m.receipts().history()->empty() && !m.activity().maintainIsWorking().value(); }));
    const CleanupRecord receipt = m.receipts().history()->front();
    EXPECT_EQ(receipt.origin, CleanupOrigin::maintainMode);
    ASSERT_EQ(receipt.recoveryItems.size(), 1u);
    EXPECT_FALSE(pathExistsNoFollow(cache));
    // The folder keeps its own name, because nothing else in this Trash is called that.
    EXPECT_TRUE(pathExistsNoFollow(f.home.trashFiles() + "/com.example.old"));
    // Reads the raw file instead of loading it through the store, so the written spelling of the
    // origin and the receipt's id are checked as they stand on disk.
    std::ifstream file(f.storeFolder.root() + "/cleanup-history.json");
    std::stringstream stored;
    stored << file.rdbuf();
    EXPECT_NE(stored.str().find("\"maintainMode\""), std::string::npos) << stored.str();
    EXPECT_NE(stored.str().find(receipt.id.string()), std::string::npos);

    f.home.clock().advance(1);
    ASSERT_TRUE(eventually([&] { return serverGot(server, "Maintain Mode finished"); }));
    const auto added = center->added();
    // The identifier ends in the receipt's id, which ties this notification to the very cleanup
    // that was just recorded.
    EXPECT_NE(std::find(added.begin(), added.end(),
                        "tessik.maintain.receipt." + receipt.id.string() + " Maintain Mode finished"),
              added.end());
    // The proposal is used up by the move. If it were still pending, the same cleanup would remain
    // announced after it was done.
    EXPECT_FALSE(m.settings().preferences().maintainMode.pendingProposal);
}

}  // namespace
}  // namespace dravik::test
