#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/json/EnumTraits.h"

namespace dravik {

// How much of the person's protected folders a map could read.
enum class DiskMapAccessLevel { unknown, limited, full };

namespace json {
template <>
struct EnumTraits<DiskMapAccessLevel> {
    static constexpr std::array cases{
        std::pair{DiskMapAccessLevel::unknown, std::string_view("unknown")},
        std::pair{DiskMapAccessLevel::limited, std::string_view("limited")},
        std::pair{DiskMapAccessLevel::full, std::string_view("full")},
    };
};
}  // namespace json

}  // namespace dravik
