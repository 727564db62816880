#include "model/views/ModelChangeRelay.h"

namespace dravik {

ModelChangeRelay::ModelChangeRelay(const Subscribe& subscribe, QObject* parent)
    : QObject(parent), m_observation(subscribe([this] { schedule(); })) {}

void ModelChangeRelay::schedule() {
    if (m_pending) return;
    m_pending = true;
    // `this` as the context: a relay deleted before the turn ends drops the call.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

}  // namespace dravik
