/*
 * Connects the model and the clock to the pure layout function, and button presses back to the
 * model. It holds no state of its own beyond those two pointers, so each call reads the model
 * afresh. One clock serves both the running time in present() and the wait in nextSecondIn(),
 * which keeps the label and its redraw in step.
 */
#include "screens/partitioning/ConversionCardController.h"

#include <algorithm>
#include <cmath>

#include "partitioning/conversion/ConversionCancellation.h"
#include "platform/Clock.h"

namespace dravik {

using Card = ConversionCardPresentation;

ConversionCardController::ConversionCardController(std::shared_ptr<PartitioningModel> model, std::shared_ptr<Clock> clock)
    : m_model(std::move(model)), m_clock(std::move(clock)) {}

Observation ConversionCardController::observe(std::function<void()> changed) const {
    return m_model->observeChanges(std::move(changed));
}

std::optional<Card> ConversionCardController::present() const {
    const auto& job = m_model->job().value();
    const auto& phase = m_model->conversionPhase().value();
    // Both are needed: a job without a phase, or a phase without a job, shows no card.
    if (!job || !phase) return std::nullopt;
    // Filled by position in the order of ConversionCardInputs. The last two are both bool, so
    // swapping them there would still compile.
    return presentConversionCard({*job,
                                  *phase,
                                  m_model->power().value().onBattery,
                                  m_model->stepStartedAt().value(),
                                  m_clock->now(),
                                  m_model->isBusy(),
                                  m_model->conversionDisk().has_value()});
}

std::optional<int> ConversionCardController::nextSecondIn(const Card& shown) const {
    const auto started = m_model->stepStartedAt().value();
    const bool showsElapsed =
        std::any_of(shown.rows.begin(), shown.rows.end(), [](const Card::Row& row) { return row.elapsed.has_value(); });
    if (!showsElapsed || !started) return std::nullopt;
    // The next whole second since the step began.
    const double since = std::max(0.0, m_clock->now() - *started);
    // With 2.3 s elapsed this gives 2 + 1 - 2.3 = 0.7, a wait of 700 ms. A start ahead of the
    // clock counts as 0 and waits the full 1000 ms.
    const double next = std::floor(since) + 1 - since;
    // A remainder such as 0.0002 s rounds to 0 ms; the lower bound of 1 keeps the redraw timer
    // from firing without a pause.
    return std::max(1, static_cast<int>(std::lround(next * 1000)));
}

void ConversionCardController::press(Card::Action action) {
    switch (action) {
        case Card::Action::stop:
            // The phase may have moved on since the card was drawn.
            if (conversionStopApplies(m_model->conversionPhase().value()))
                if (auto cancellation = m_model->runCancellation()) cancellation->cancel();
            break;
        case Card::Action::putBack: m_model->undoConversion(); break;
        case Card::Action::carryOn: m_model->resumeConversion(); break;
        case Card::Action::done: m_model->dismissConversion(); break;
    }
}

}  // namespace dravik
