#pragma once

// Record headers declare their coding functions with this lighter header;
// only the .cpp files that code records include JsonCoding.h.
#include <nlohmann/json_fwd.hpp>

namespace dravik {
using Json = nlohmann::json;
namespace json {
// The streaming coder of large files whose keys keep their field order
// (JsonStream.h); records declare encodeStream/decodeStream with these.
class StreamWriter;
class StreamReader;
}  // namespace json
}
