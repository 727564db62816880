#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/Observable.h"

namespace dravik {

// One observation of several published values: `changed` runs after any
// of them is set; ending the observation ends them all.
template <class... Published>
[[nodiscard]] Observation observeEach(std::function<void()> changed, const Published&... published) {
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto observations = std::make_shared<std::vector<Observation>>();
    (observations->push_back(published.observe([shared](const auto&) { (*shared)(); })), ...);
    return Observation([observations] { observations->clear(); });
}

}  // namespace dravik
