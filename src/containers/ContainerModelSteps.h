#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "containers/ContainerStorageServicing.h"
#include "platform/BackgroundSteps.h"
#include "platform/BackgroundTask.h"
#include "platform/Cancellation.h"

namespace dravik {

// The whole container model, as the chains of its parts hold it: a chain
// keeps it (and with it every part) alive from its start to its last step.
// Bound once the model is made, weakly so that the model does not hold
// itself; main thread only.
class ContainerModelHold {
public:
    void bind(std::weak_ptr<const void> whole) { m_whole = std::move(whole); }
    std::shared_ptr<const void> keep() const { return m_whole.lock(); }
    std::weak_ptr<const void> weak() const { return m_whole; }

private:
    std::weak_ptr<const void> m_whole;
};

// One part's chains of service calls: each call runs as a job of its own on
// a worker of the model's group, and its result comes back through the main
// executor to `then`, with the model held in between.
class ContainerServiceSteps {
public:
    ContainerServiceSteps(std::shared_ptr<ContainerStorageServicing> service, std::shared_ptr<MainExecutor> executor,
                          TaskGroup tasks, const ContainerModelHold& hold)
        : m_service(std::move(service)), m_steps(std::move(executor), std::move(tasks)), m_hold(hold) {}

    template <class Result, class Call, class Then>
    void run(Call call, Then then) const {
        m_steps.run(
            [service = m_service, call = std::move(call)](std::stop_token stop) -> Result {
                return call(*service, stop);
            },
            [keep = m_hold.keep(), then = std::move(then)](Result result) mutable { then(std::move(result)); });
    }

    const BackgroundSteps& steps() const { return m_steps; }
    const std::shared_ptr<ContainerStorageServicing>& service() const { return m_service; }
    const ContainerModelHold& hold() const { return m_hold; }

private:
    std::shared_ptr<ContainerStorageServicing> m_service;
    BackgroundSteps m_steps;
    const ContainerModelHold& m_hold;
};

namespace containermodel {

// The outcome of a service call that may fail: its value, or the sentence
// for the person.
template <class T>
struct Attempt {
    std::optional<T> value;
    std::string failure;
};

// Cancellation passes through: the chain ends with its worker.
template <class Call>
auto attempt(Call&& call) -> Attempt<decltype(call())> {
    try {
        return {call(), {}};
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        return {std::nullopt, ContainerStorageServicing::describe(error)};
    }
}

inline const ContainerEngine& orbStack() { return ContainerEngine::allCases().front(); }

inline constexpr const char* kNothingMoved = "Nothing was moved";

}  // namespace containermodel
}  // namespace dravik
