#pragma once

#include <string>
#include <string_view>

namespace dravik {

// `text` with every byte but a URI's unreserved ones (letters, digits and
// "-._~") written as "%XX", upper-case hex; "/" stays as it is where
// `keepSlashes`, so a path stays a path.
std::string percentEncoded(std::string_view text, bool keepSlashes);

}  // namespace dravik
