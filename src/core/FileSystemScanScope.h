#pragma once

#include <string>

namespace dravik {

// Where a scan runs: the startup volume, with the person's home folder as
// the root of every category, or another mounted volume by its name.
struct FileSystemScanScope {
    enum class Kind { home, volume };

    Kind kind = Kind::home;
    std::string name;  // the volume's name; empty for `home`

    static FileSystemScanScope home() { return {}; }
    static FileSystemScanScope volume(std::string name) { return {Kind::volume, std::move(name)}; }

    bool isVolume() const { return kind == Kind::volume; }
    // Two volume scopes are equal when their names are.
    bool operator==(const FileSystemScanScope& other) const {
        return kind == other.kind && (kind == Kind::home || name == other.name);
    }
};

}  // namespace dravik
