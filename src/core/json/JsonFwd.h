#pragma once

// Record headers declare their coding functions with this lighter header;
// only the .cpp files that code records include JsonCoding.h.
#include <nlohmann/json_fwd.hpp>

namespace dravik {
using Json = nlohmann::json;
}
