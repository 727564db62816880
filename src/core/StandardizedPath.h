#pragma once

#include <string>
#include <string_view>

namespace dravik {

// The standardised form of a path, by text alone (no file is looked at):
// "." components and empty ones ("//") dropped, ".." taking away the
// component before it (at the root it is dropped), and no trailing "/"
// except for "/" itself. A relative path stays relative and keeps the ".."
// components it cannot resolve. Map code compares paths only in this form.
std::string standardizedPath(std::string_view path);

}  // namespace dravik
