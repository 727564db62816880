#pragma once

// Turns a model's change signal (the central model's, or a page port's)
// into one queued Qt signal per event-loop turn, so a page re-renders once
// however many values one model step changed, and only after the step has
// stored them all.
//
// Threads: the main thread only, like the model it watches. A relay that is
// destroyed while a signal is queued sends nothing.

#include <QObject>

#include <concepts>
#include <functional>

#include "core/Observable.h"
#include "design/views/NextTurnCall.h"

namespace dravik {

class ModelChangeRelay : public QObject {
    Q_OBJECT
public:
    // How to watch the model: gives an observation that calls its argument
    // after any published value changed.
    using Subscribe = std::function<Observation(std::function<void()>)>;

    explicit ModelChangeRelay(const Subscribe& subscribe, QObject* parent = nullptr);
    // Any source with observeChanges(), the central model among them.
    template <class Source>
        requires requires(const Source& source) {
            { source.observeChanges(std::function<void()>{}) } -> std::same_as<Observation>;
        }
    explicit ModelChangeRelay(const Source& source, QObject* parent = nullptr)
        : ModelChangeRelay(Subscribe([&source](std::function<void()> changed) {
                               return source.observeChanges(std::move(changed));
                           }),
                           parent) {}

signals:
    void changed();

private:
    // Before the observation, which requests it.
    NextTurnCall m_send{this, [this] { emit changed(); }};
    Observation m_observation;
};

}  // namespace dravik
