/*
 * Turns the page's appearing and disappearing into work on the container model. Showing it
 * requests a disk measurement whose answer scans machines, settles the engine and asks for an
 * analysis, while three observers compare each new value with a remembered one and ask again on a
 * difference. Hiding it undoes both: the generation moves on and the observations are dropped.
 * Checking again runs outside that generation and judges the engine only once its own measurement
 * has answered.
 */
#include "containers/ContainerStoragePageReactions.h"

#include <algorithm>

#include "containers/ContainerStoragePagePresentation.h"

namespace dravik {

ContainerStoragePageReactions::ContainerStoragePageReactions(std::shared_ptr<ContainerStorageModel> model)
    : m_model(std::move(model)), m_steps(m_model->mainExecutor(), m_model->tasks()) {}

void ContainerStoragePageReactions::shown() {
    // A second call without hidden() in between would register each observer twice.
    if (m_shown) return;
    m_shown = true;
    m_generation.advance();
    m_model->engineWatch().refreshDiskSizes(m_steps.answer(m_generation, [this] {
        VirtualMachineStorageModel& machines = m_model->virtualMachines();
        // An existing scan is kept, and one already under way is not started over.
        if (!machines.scan().value() && !machines.working().value()) machines.analyze();
        // The selection is settled before the analysis is requested, so the request concerns the
        // engine whose tile is on the page.
        adoptShownEngine();
        m_model->analysis().analyzeIfReady();
    }));

    // The values present now are the baseline: only changes from them count.
    ContainerStorageModel& model = *m_model;
    m_engine = model.engineWatch().engine().value();
    m_availability = model.engineWatch().availability().value();
    m_work = model.activity().work().value();
    m_observations.push_back(model.engineWatch().engine().observe([this](const ContainerEngine& engine) {
        if (engine == m_engine) return;
        m_engine = engine;
        m_model->analysis().analyzeIfReady();
    }));
    m_observations.push_back(model.engineWatch().availability().observe([this](const auto& availability) {
        if (availability == m_availability) return;
        m_availability = availability;
        m_model->analysis().analyzeIfReady();
    }));
    m_observations.push_back(model.activity().work().observe([this](const std::optional<ContainerStorageModel::Work>& work) {
        // Only a change from some work to none counts as ended; one work replacing another, or
        // work starting, requests nothing.
        const bool ended = m_work && !work;
        m_work = work;
        if (ended) m_model->analysis().analyzeIfReady();
    }));
}

void ContainerStoragePageReactions::adoptShownEngine() {
    // The engine the model starts with (OrbStack) may have no tile here, as
    // on a Linux computer; the page then shows the largest tile, so that is
    // the engine the person sees and expects read.
    const auto groups = ContainerStorageFigure::of(*m_model).groups;
    const ContainerEngine& selected = m_model->engineWatch().engine().value();
    const bool selectedHasTile = std::any_of(groups.begin(), groups.end(), [&](const VirtualStorageGroup& group) {
        return group.engine && *group.engine == selected;
    });
    // When the first group carries no engine, the selection stays as it is.
    if (!selectedHasTile && !groups.empty() && groups.front().engine) m_model->analysis().select(*groups.front().engine);
}

void ContainerStoragePageReactions::hidden() {
    if (!m_shown) return;
    m_shown = false;
    m_generation.advance();
    m_observations.clear();
}

void ContainerStoragePageReactions::checkAgain(std::function<const ContainerStoragePageState*()> page) {
    // The lambda runs after the measurement, so page() is asked then, and a null state ends the
    // check without a read.
    checkAgain([model = m_model, page = std::move(page)]() -> std::optional<ContainerEngine> {
        const ContainerStoragePageState* state = page();
        if (!state) return std::nullopt;
        const auto groups = ContainerStorageFigure::of(*model).groups;
        const VirtualStorageGroup* shown = shownGroup(groups, state->selectedGroupID, model->engineWatch().engine().value());
        if (!shown || !shown->engine) return std::nullopt;
        return shown->engine;
    });
}

void ContainerStoragePageReactions::checkAgain(std::function<std::optional<ContainerEngine>()> shownEngine) {
    m_model->virtualMachines().analyze();
    m_model->engineWatch().refreshDiskSizes(m_steps.answer([this, shownEngine = std::move(shownEngine)] {
        ContainerStorageModel& model = *m_model;
        // Judged now, after the wait: the tile and the engine's state may have changed.
        const auto engine = shownEngine ? shownEngine() : std::nullopt;
        // A tile of another engine than the selected one causes no read.
        if (!engine || !(*engine == model.engineWatch().engine().value())) return;
        const auto& availability = model.engineWatch().availability().value();
        const auto state = availability.find(engine->id());
        // An engine missing from the availability map is treated as not running.
        if (state != availability.end() && state->second == ContainerEngineAvailability::running) model.analysis().read(false);
    }));
}

}  // namespace dravik
