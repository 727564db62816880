#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace dravik::json {

// Raw values of an enumeration, in declaration order. Specialise with
//   template <> struct EnumTraits<E> {
//       static constexpr std::array cases{std::pair{E::a, std::string_view("a")}, ...};
//   };
template <class E>
struct EnumTraits;

template <class E>
constexpr std::string_view rawValue(E value) {
    for (const auto& [c, raw] : EnumTraits<E>::cases)
        if (c == value) return raw;
    return {};
}

template <class E>
constexpr std::optional<E> enumFromRaw(std::string_view raw) {
    for (const auto& [c, r] : EnumTraits<E>::cases)
        if (r == raw) return c;
    return std::nullopt;
}

template <class E>
constexpr auto allCases() {
    std::array<E, EnumTraits<E>::cases.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = EnumTraits<E>::cases[i].first;
    return out;
}

}  // namespace dravik::json

namespace dravik {
using json::rawValue;
}
