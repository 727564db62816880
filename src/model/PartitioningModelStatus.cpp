/*
 * Translates the partitioning model's conversion phase into the central model's ConversionPhase,
 * and joins its two observables, the working text and the phase, into one subscription.
 */
#include "model/PartitioningModelStatus.h"

namespace dravik {

std::optional<ConversionPhase> PartitioningModelStatus::conversionPhase() const {
    const auto& phase = m_model->conversionPhase().value();
    if (!phase) return std::nullopt;
    using P = PartitioningModel;
    if (const auto* running = std::get_if<P::PhaseRunning>(&*phase))
        return ConversionPhase{ConversionPhase::State::running, running->progress.fraction, std::nullopt};
    if (const auto* paused = std::get_if<P::PhasePaused>(&*phase))
        return ConversionPhase{ConversionPhase::State::paused, std::nullopt, paused->reason};
    // Whatever phase is neither running nor paused counts as finished.
    return ConversionPhase{ConversionPhase::State::finished, std::nullopt, std::nullopt};
}

Observation PartitioningModelStatus::observe(std::function<void()> changed) {
    // Both observers call the same callback, so it is shared and lives until the last of them lets
    // go.
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto working = std::make_shared<Observation>(m_model->working().observe([shared](const auto&) { (*shared)(); }));
    auto phase =
        std::make_shared<Observation>(m_model->conversionPhase().observe([shared](const auto&) { (*shared)(); }));
    // Ending the returned observation ends both subscriptions together.
    return Observation([working, phase] {
        working->end();
        phase->end();
    });
}

}  // namespace dravik
