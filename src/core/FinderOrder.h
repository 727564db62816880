#pragma once

#include <compare>
#include <string_view>

namespace dravik {

// The file manager's order of names for the person's locale: numbers inside
// names compare by value ("Disk 2" before "Disk 10"). UTF-8 in, invalid
// sequences compare as replacement characters. Safe from any thread.
std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b);

inline bool localizedStandardLess(std::string_view a, std::string_view b) {
    return localizedStandardCompare(a, b) < 0;
}

}  // namespace dravik
