/*
 * Subscribes on construction and passes each change notice to the next-turn call.
 */
#include "design/views/ModelChangeRelay.h"

namespace dravik {

ModelChangeRelay::ModelChangeRelay(const Subscribe& subscribe, QObject* parent)
    : QObject(parent), m_observation(subscribe([this] { m_send.request(); })) {}

}  // namespace dravik
