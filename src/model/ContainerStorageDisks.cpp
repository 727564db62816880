#include "model/ContainerStorageDisks.h"

#include <vector>

#include "containers/ContainerStorageModel.h"
#include "core/ObserveEach.h"

namespace dravik {

std::vector<ContainerEngine> ContainerStorageDisks::engines() const { return m_model->engines().value(); }

ContainerEngine ContainerStorageDisks::engine() const { return m_model->engine().value(); }

std::map<std::string, std::int64_t> ContainerStorageDisks::diskBytes() const {
    std::map<std::string, std::int64_t> out;
    for (const auto& [engine, bytes] : m_model->diskBytes().value()) out[engine.rawValue] = bytes;
    return out;
}

std::map<std::string, std::vector<ContainerDiskLocation>> ContainerStorageDisks::diskLocations() const {
    std::map<std::string, std::vector<ContainerDiskLocation>> out;
    for (const auto& [engine, locations] : m_model->diskLocations().value()) out[engine.rawValue] = locations;
    return out;
}

std::optional<std::string> ContainerStorageDisks::status() const { return m_model->status().value(); }

bool ContainerStorageDisks::select(const ContainerEngine& engine) { return m_model->select(engine); }

void ContainerStorageDisks::refreshDiskSizes(std::stop_token stop, std::function<void()> done) {
    m_model->refreshDiskSizes([stop = std::move(stop), done = std::move(done)] {
        if (!stop.stop_requested() && done) done();
    });
}

Observation ContainerStorageDisks::observeChanges(std::function<void()> changed) const {
    const ContainerStorageModel& m = *m_model;
    return observeEach(std::move(changed), m.engines(), m.engine(), m.diskBytes(), m.diskLocations(), m.status());
}

}  // namespace dravik
