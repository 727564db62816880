#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace dravik::test {

// The area order as the build writes it: one line per layer, lowest first,
// the areas of a line side by side.
struct AreaOrder {
    std::map<std::string, int> layerOf;

    // Throws std::runtime_error when the file cannot be read or names an area twice.
    static AreaOrder read(const std::filesystem::path& file);
};

// Every include in `root`/src and `root`/tests/<area> that breaks the
// order, as "<file>:<line>: <what is wrong>", in file and line order:
// an include of an area above the file's own or beside it, a widget
// header or a Qt header outside views/ and the top of src/app/, and a
// Linux system header outside src/platform/.
std::vector<std::string> layoutViolations(const std::filesystem::path& root, const AreaOrder& order);

}  // namespace dravik::test
