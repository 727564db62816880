#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "agent/AgentDataSource.h"
#include "agent/AgentMailbox.h"
#include "agent/AgentProposal.h"
#include "agent/AgentRecords.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik::test {

inline const Date kNow = Date::since1970(1'800'000'000.0);

// A data source over `base` with one startup volume, fixed live sizes and
// `clock`'s time.
inline AgentDataSource fixedSource(const std::string& base, Clock& clock) {
    AgentDataSource source;
    source.baseURL = base;
    source.volumes = [] {
        StorageVolume startup;
        startup.id = "startup-id";
        startup.name = "Computer";
        startup.mountPath = "/";
        startup.isStartup = true;
        return std::vector<StorageVolume>{startup};
    };
    source.liveStorage = [](const std::string&) { return StorageSnapshot{100, 40}; };
    source.volumeIdentity = [](const std::string& path) { return path; };
    source.now = [&clock] { return clock.now(); };
    return source;
}

// A clock whose sleeps take no time: each one moves both clocks to its end
// and then runs `onStep` with the seconds passed since the clock was made,
// so a test plays the other process at exact moments of a wait.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(Date start = kNow) : m_start(start) {}

    Date now() const override { return m_start + elapsed() + wallOffset; }
    std::uint64_t continuousNanoseconds() const override { return kContinuousStart + m_elapsed; }
    bool sleepUntil(std::uint64_t deadline, std::stop_token) override {
        ++sleeps;
        if (deadline > continuousNanoseconds()) m_elapsed = deadline - kContinuousStart;
        if (onStep) onStep(elapsed());
        return true;
    }

    double elapsed() const { return static_cast<double>(m_elapsed) / 1e9; }

    std::function<void(double)> onStep;
    int sleeps = 0;
    double wallOffset = 0;  // a step of the wall clock alone (a clock change)

private:
    static constexpr std::uint64_t kContinuousStart = 5'000'000'000'000ULL;
    Date m_start;
    std::uint64_t m_elapsed = 0;
};

// The names in a folder, sorted; none when it is missing.
inline std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline AgentRequest makeRequest(AgentRequest::Kind kind, Date createdAt = kNow, Uuid id = Uuid::random()) {
    AgentRequest request;
    request.id = id;
    request.kind = kind;
    request.createdAt = createdAt;
    return request;
}

inline AgentProposal makeProposal(AgentProposal::State state, Date updatedAt = kNow) {
    AgentProposal proposal;
    proposal.id = Uuid::random();
    proposal.createdAt = updatedAt - 60;
    proposal.updatedAt = updatedAt;
    proposal.reason = "Old caches";
    proposal.state = state;
    proposal.message = "Waiting.";
    return proposal;
}

}  // namespace dravik::test
