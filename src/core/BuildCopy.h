#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/FileSystemIdentity.h"
#include "core/Hashing.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"

namespace dravik {

// One build of one crate in one profile of a Cargo target folder.
struct BuildCopy {
    // One file or folder of a copy, as it was when the folder was analysed.
    struct Entry {
        std::string path;  // relative to the target folder, "/"-joined
        FileSystemIdentity identity;
        Date modified;           // for a folder: the latest of it and its direct children
        std::int64_t bytes = 0;  // allocated; 0 for a hard link already counted
        std::int64_t files = 0;

        bool operator==(const Entry&) const = default;
    };

    std::string key;      // "<profile>/<hash>" or "<profile>/incremental/<folder>"
    std::string profile;  // one or two folder names joined with "/"
    std::string crate;    // lower case, "_" for "-"; "incremental:<name>" for an incremental folder
    std::vector<Entry> entries;  // sorted by path

    bool operator==(const BuildCopy&) const = default;
};

void to_json(Json& j, const BuildCopy::Entry& v);
void from_json(const Json& j, BuildCopy::Entry& v);
void to_json(Json& j, const BuildCopy& v);
void from_json(const Json& j, BuildCopy& v);

std::size_t hashValue(const BuildCopy::Entry& v);
std::size_t hashValue(const BuildCopy& v);

}  // namespace dravik

template <>
struct std::hash<dravik::BuildCopy> {
    std::size_t operator()(const dravik::BuildCopy& v) const noexcept { return dravik::hashValue(v); }
};
