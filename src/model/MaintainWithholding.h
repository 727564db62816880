#pragma once

#include <functional>
#include <string_view>

#include "core/AppPreferences.h"
#include "core/ScanCategory.h"

namespace dravik {

// Whether the person's keep choices or exclusions hold an item back from
// Maintain Mode's automatic cleanup: its category is excluded, its
// extension (lower case) is, it belongs to an excluded application, or its
// path and a kept or excluded path overlap component by component (either
// lies in the other, or they are the same). Works on path texts alone, "."
// and ".." standardised away; reads no file.
using MaintainWithholdingTest = std::function<bool(std::string_view path, ScanCategory category)>;

// Built once from the settings; the test keeps its own copy of them.
MaintainWithholdingTest maintainWithholding(const AppPreferences& preferences);

}  // namespace dravik
