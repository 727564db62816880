#pragma once

// The conversion card's reading of the partitioning model and its buttons'
// calls on it: the card lays out what present() gives, redraws when
// observe() tells it and when nextSecondIn() has passed, and hands press()
// the button pressed.
//
// Threads: main thread only, like the model.

#include <functional>
#include <memory>
#include <optional>

#include "core/Observable.h"
#include "screens/partitioning/ConversionCardPresentation.h"

namespace dravik {

class Clock;

class ConversionCardController {
public:
    ConversionCardController(std::shared_ptr<PartitioningModel> model, std::shared_ptr<Clock> clock);

    // `changed` runs after each publication of the model.
    [[nodiscard]] Observation observe(std::function<void()> changed) const;
    // The card as the model stands now; none while no conversion is followed.
    std::optional<ConversionCardPresentation> present() const;
    // Milliseconds until the running time `shown` shows reaches its next
    // whole second (at least 1); none when it shows no running time.
    std::optional<int> nextSecondIn(const ConversionCardPresentation& shown) const;
    void press(ConversionCardPresentation::Action action);

private:
    std::shared_ptr<PartitioningModel> m_model;
    std::shared_ptr<Clock> m_clock;
};

}  // namespace dravik
