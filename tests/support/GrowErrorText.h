#pragma once

// The sentence of the GrowError that `run` throws; empty when it throws
// none. Header-only: GrowError lives above the shared test support.

#include <functional>
#include <string>

#include "exfatgrow/GrowError.h"

namespace dravik::test {

inline std::string growErrorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const GrowError& error) {
        return error.description();
    }
    return "";
}

}  // namespace dravik::test
