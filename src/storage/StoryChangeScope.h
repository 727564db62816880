#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/json/EnumTraits.h"

namespace dravik {

// What a rewound point of the Story timeline is compared with: the change
// from that point to now, or the step that ends at it.
enum class StoryChangeScope { sinceThen, step };

namespace json {
template <>
struct EnumTraits<StoryChangeScope> {
    static constexpr std::array cases{
        std::pair{StoryChangeScope::sinceThen, std::string_view("sinceThen")},
        std::pair{StoryChangeScope::step, std::string_view("step")},
    };
};
}  // namespace json

}  // namespace dravik
