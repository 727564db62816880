#pragma once

// Turns the central model's published values and its model-wide change
// signal into one queued Qt signal per event-loop turn, so a page re-renders
// once however many values one model step changed, and only after the step
// has stored them all.
//
// Threads: the main thread only, like the model it watches. A relay that is
// destroyed while a signal is queued sends nothing.

#include <QObject>

#include <vector>

#include "core/Observable.h"

namespace dravik {

class TessikModel;

class ModelChangeRelay : public QObject {
    Q_OBJECT
public:
    explicit ModelChangeRelay(const TessikModel& model, QObject* parent = nullptr);

signals:
    void changed();

private:
    void schedule();

    std::vector<Observation> m_observations;
    bool m_pending = false;
};

}  // namespace dravik
