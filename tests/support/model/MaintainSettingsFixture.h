#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FakeNotificationCenter.h"
#include "FixtureModel.h"
#include "GatedTrash.h"
#include "ProcessProbe.h"
#include "core/AppPreferences.h"
#include "core/PreferencesStore.h"
#include "maintain/MaintainNotificationService.h"
#include "model/MaintainEngine.h"
#include "platform/Base64.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

namespace dravik::test {

// The application's own defaults suite (the JSON file under
// $XDG_CONFIG_HOME/Dravik), with every saved Maintain record written down
// in the order the saves came.
class RecordingSuite final : public UserDefaults {
public:
    RecordingSuite() : m_file(UserDefaults::openSuite(UserDefaults::kStandardSuite)) {}

    std::optional<DefaultsValue> value(const std::string& key) const override { return m_file->value(key); }
    void set(const std::string& key, const DefaultsValue& value) override {
        m_file->set(key, value);
        if (key != PreferencesStore::kKey) return;
        const auto* data = std::get_if<DefaultsData>(&value);
        std::lock_guard lock(m_mutex);
        m_saves.push_back(data ? nlohmann::json::parse(data->bytes).get<AppPreferences>().maintainMode
                               : MaintainModePreferences{});
    }
    void remove(const std::string& key) override { m_file->remove(key); }

    std::vector<MaintainModePreferences> saves() const {
        std::lock_guard lock(m_mutex);
        return m_saves;
    }

private:
    std::unique_ptr<UserDefaults> m_file;
    mutable std::mutex m_mutex;
    std::vector<MaintainModePreferences> m_saves;
};

// The fields two Maintain records differ in, in the record's order, joined
// with "+"; "" when they are equal (a save that changed nothing).
inline std::string changedFields(const MaintainModePreferences& a, const MaintainModePreferences& b) {
    std::string out;
    auto note = [&](bool differs, const char* name) {
        if (!differs) return;
        if (!out.empty()) out += "+";
        out += name;
    };
    note(a.enabled != b.enabled, "enabled");
    note(a.operation != b.operation, "operation");
    note(a.cadence != b.cadence, "cadence");
    note(a.categories != b.categories, "categories");
    note(a.automaticLimit != b.automaticLimit, "automaticLimit");
    note(a.advanceNoticeHours != b.advanceNoticeHours, "advanceNoticeHours");
    note(a.permanentlyRemoveStagedItems != b.permanentlyRemoveStagedItems, "permanentlyRemoveStagedItems");
    note(a.trashGraceDays != b.trashGraceDays, "trashGraceDays");
    note(a.lastEvaluationAt != b.lastEvaluationAt, "lastEvaluationAt");
    note(a.nextEvaluationAt != b.nextEvaluationAt, "nextEvaluationAt");
    note(a.lastAutomaticCleanupAt != b.lastAutomaticCleanupAt, "lastAutomaticCleanupAt");
    note(a.pendingProposal != b.pendingProposal, "pendingProposal");
    note(a.freeSpaceFloor != b.freeSpaceFloor, "freeSpaceFloor");
    note(a.floorAlert != b.floorAlert, "floorAlert");
    return out;
}

// The real model over a fixture home with Maintain Mode's engine, the real
// notification service over a FakeNotificationCenter, and the preferences
// in the real defaults file. Caches "Library/Caches/com.app<i>" are 30 days
// old; with `gated`, every move to the Trash waits for `gate`.
struct MaintainSettingsFixture {
    static constexpr const char* kProposalID = "tessik.maintain.proposal";
    static constexpr const char* kReminderID = "tessik.maintain.reminder";
    static constexpr const char* kFloorID = "tessik.maintain.floor";

    explicit MaintainSettingsFixture(int caches = 1, bool gated = false) {
        suite = std::make_shared<RecordingSuite>();
        f.dependencies.preferencesStore = std::make_shared<PreferencesStore>(*suite, std::vector<UserDefaults*>{});
        service = std::make_shared<MaintainNotificationService>(kProposalID, kReminderID, center, f.executor);
        f.dependencies.maintainNotifications = service;
        for (int i = 0; i < caches; ++i)
            paths.push_back(f.home.folder("Library/Caches/com.app" + std::to_string(i), 8 * FixtureHome::kMiB, 30));
        if (gated) {
            auto standard = TessikModel::standardServices(f.home.services());
            f.dependencies.makeServices = [standard, this](const StorageVolume& v, const std::string& home) {
                TessikModel::VolumeServices s = standard(v, home);
                s.executor = std::make_shared<FileSystemCleanupExecutor>(s.scanner->homeURL(),
                                                                         FileSystemScanScope::home(), gate);
                return s;
            };
        }
        f.make();
        f.settle();
        engine = MaintainEngine::install(f.modelPointer(), [this] {
            return std::optional(ContinuousClockReading{"boot-1", clock().continuousNanoseconds()});
        });
        m().maintain().setNotificationAuthorization(MaintainNotificationAuthorization::authorized);
        forgetSaves();
    }
    ~MaintainSettingsFixture() { gate.permit(1000); }

    TessikModel& m() { return f.model(); }
    // Switches the model to another volume as the person does, the notice
    // that says so taken as read.
    void switchTo(const char* volumeID) {
        m().volume().selectVolume(volumeID);
        m().navigation().setNotice(std::nullopt);
    }
    ManualClock& clock() { return f.home.clock(); }
    MaintainModePreferences stored() { return m().settings().preferences().maintainMode; }
    void set(const std::function<void(MaintainModePreferences&)>& change) {
        m().settings().editPreferences([&](AppPreferences& p) { change(p.maintainMode); });
    }

    // What the defaults file on disk holds now under "dravik.preferences.v1".
    MaintainModePreferences filed() const {
        std::ifstream in(Paths::defaultsDirectory() + "/" + UserDefaults::kStandardSuite + ".json");
        if (!in) return MaintainModePreferences{};  // nothing saved yet: the defaults
        const nlohmann::json file = nlohmann::json::parse(in);
        const auto bytes = base64Decode(file.at(PreferencesStore::kKey).at("data").get<std::string>());
        EXPECT_TRUE(bytes);
        return nlohmann::json::parse(bytes.value_or("{}")).get<AppPreferences>().maintainMode;
    }
    // The saves since the last call, each as the fields it changed.
    std::vector<std::string> newSaves() {
        const auto all = suite->saves();
        std::vector<std::string> out;
        for (std::size_t i = seen; i < all.size(); ++i)
            out.push_back(changedFields(i == 0 ? MaintainModePreferences{} : all[i - 1], all[i]));
        seen = all.size();
        return out;
    }
    void forgetSaves() { newSaves(); }

    // Runs the main thread, the model's tasks and the notification
    // service's queue until none has anything left.
    void settle() {
        for (int quiet = 0; quiet < 2;) {
            f.settle();
            bool answered = false;
            service->authorizationState([&](MaintainNotificationAuthorization) { answered = true; });
            int ran = 0;
            ASSERT_TRUE(eventually([&] {
                ran += f.executor->runPending();
                return answered;
            }));
            quiet = ran == 1 && f.executor->pendingCount() == 0 ? quiet + 1 : 0;
        }
    }
    // Lets the planned wake-up come and runs what it posted.
    void wake() {
        ASSERT_TRUE(engine->plannedWakeupDelay());
        const std::uint64_t before = engine->wakeupCount();
        clock().advance(*engine->plannedWakeupDelay());
        ASSERT_TRUE(eventually([&] {
            f.executor->runPending();
            return engine->wakeupCount() > before;
        }));
    }

    // A proposal made by hand for the startup volume, stored with its
    // notification shown (delivered) and posted again (pending).
    MaintainProposal pendingProposal(std::optional<std::string> volumeID = FixtureModel::kStartupID,
                                     std::optional<std::string> volumeName = std::nullopt) {
        MaintainProposal p;
        p.id = Uuid::random();
        p.createdAt = clock().now();
        p.scheduledFor = clock().now() + 24 * 3'600.0;
        p.volumeID = std::move(volumeID);
        p.volumeName = std::move(volumeName);
        set([&](MaintainModePreferences& s) { s.pendingProposal = p; });
        showAndPostAgain(kProposalID);
        return p;
    }
    // `identifier` delivered once and pending once more.
    void showAndPostAgain(const std::string& identifier) {
        center->add(identifier, "shown", "");
        center->deliverPending();
        center->add(identifier, "posted again", "");
    }
    bool showing(const std::string& identifier) const {
        for (const auto& list : {center->pending(), center->delivered()})
            for (const auto& n : list)
                if (n.identifier == identifier) return true;
        return false;
    }
    // A real routine check in automatic mode proposes the caches.
    MaintainProposal propose() {
        set([](MaintainModePreferences& p) {
            p.enabled = true;
            p.operation = MaintainModeOperation::automaticAfterNotice;
        });
        engine->finishMaintainEvaluation(f.publishScan(), [] {});
        settle();
        EXPECT_TRUE(stored().pendingProposal);
        return stored().pendingProposal.value_or(MaintainProposal{});
    }
    std::vector<std::string> moved() const {
        std::vector<std::string> gone;
        for (const std::string& p : paths)
            if (!pathExistsNoFollow(p)) gone.push_back(p);
        return gone;
    }

    GatedTrash gate;  // outlives the model's executors
    std::shared_ptr<FakeNotificationCenter> center = std::make_shared<FakeNotificationCenter>();
    std::shared_ptr<RecordingSuite> suite;  // outlives the model's store
    std::shared_ptr<MaintainNotificationService> service;
    FixtureModel f;
    std::shared_ptr<MaintainEngine> engine;
    std::vector<std::string> paths;
    std::size_t seen = 0;
};

}  // namespace dravik::test
