#pragma once

#include <string_view>

namespace dravik {

// The file manager's order of names: case-insensitive first, digit runs
// compared by their value ("item 9" before "Item 10"), in the person's
// locale. Names that differ only in case or accents still get a fixed order,
// so a sort by this comparison is deterministic. Returns <0, 0 or >0; 0 only
// for identical texts. Safe on any thread.
int localizedStandardCompare(std::string_view a, std::string_view b);

inline bool localizedStandardLess(std::string_view a, std::string_view b) {
    return localizedStandardCompare(a, b) < 0;
}

}  // namespace dravik
