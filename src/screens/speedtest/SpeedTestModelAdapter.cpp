/*
 * Gathers the values of the central model, the speed-test model and the compression phase into one
 * plain copy for the page, and passes the page's commands on to the speed-test model. The page
 * calls observe() to learn that something changed and read() to fetch the new state.
 */
#include "screens/speedtest/SpeedTestModelAdapter.h"

#include "health/SpeedTestModel.h"
#include "model/TessikModel.h"
#include "platform/Clock.h"

namespace dravik {

// `speedTest` and `clock` are used without a check and must not be null; `compressionPhase` may
// be.
SpeedTestModelAdapter::SpeedTestModelAdapter(std::weak_ptr<TessikModel> model, std::shared_ptr<SpeedTestModel> speedTest,
                                         std::shared_ptr<const Observable<CompressionPhase>> compressionPhase,
                                         std::shared_ptr<Clock> clock)
    : m_model(std::move(model)),
      m_speedTest(std::move(speedTest)),
      m_compressionPhase(std::move(compressionPhase)),
      m_clock(std::move(clock)) {}

// The selected volume has to be filled in first, because the stored result and the blocker below
// are looked up for it.
SpeedTestPageInputs SpeedTestModelAdapter::read() const {
    SpeedTestPageInputs in;
    in.now = m_clock->now();
    // The locked pointer keeps the central model alive until the copy is complete.
    const auto model = m_model.lock();
    if (model) {
        in.selected = model->volume().selectedVolume().value();
        in.mapIsScanning = model->diskMapSession().isScanning().value();
        in.isScanning = model->activity().isScanning().value();
        in.cleanupActivity = model->activity().cleanupActivity().value();
        in.maintainIsWorking = model->activity().maintainIsWorking().value();
    } else {
        in.selected.isConnected = false;
    }
    if (m_compressionPhase) in.compressionPhase = m_compressionPhase->value();
    in.testing = m_speedTest->testing().value();
    in.progress = m_speedTest->progress().value();
    const auto& results = m_speedTest->results().value();
    if (const auto found = results.find(in.selected.id); found != results.end()) in.result = found->second;
    in.blocker = m_speedTest->blocker(in.selected);
    in.error = m_speedTest->error().value();
    return in;
}

void SpeedTestModelAdapter::start(const StorageVolume& volume) { m_speedTest->start(volume); }

void SpeedTestModelAdapter::stop() {
    // With no cancellation at hand, a stop does nothing.
    if (const auto& cancellation = m_speedTest->cancellation()) cancellation->cancel();
}

void SpeedTestModelAdapter::clearError() { m_speedTest->clearError(); }

// Keep this list in step with read(): an observable read there but not watched here would leave
// the page stale.
std::vector<Observation> SpeedTestModelAdapter::observe(std::function<void()> changed) {
    std::vector<Observation> observations;
    const auto watch = [&observations, &changed](const auto& observable) {
        // Each callback holds its own copy of `changed`, as it outlives this call.
        observations.push_back(observable.observe([changed](const auto&) { changed(); }));
    };
    if (const auto model = m_model.lock()) {
        watch(model->volume().selectedVolume());
        watch(model->activity().isScanning());
        watch(model->activity().cleanupActivity());
        watch(model->activity().maintainIsWorking());
        watch(model->diskMapSession().isScanning());
    }
    if (m_compressionPhase) watch(*m_compressionPhase);
    // The central model's change relay carries only `testing` and `results`
    // of the speed test: the page watches the rest itself.
    watch(m_speedTest->testing());
    watch(m_speedTest->progress());
    watch(m_speedTest->results());
    watch(m_speedTest->error());
    return observations;
}

}  // namespace dravik
