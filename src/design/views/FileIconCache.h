#pragma once

// The icon of a file or folder for list rows, cached for the process: the
// folder icon for a directory, else the theme's icon for the type its name
// suggests (the content is never read), else a generic file icon.
//
// Threads: any thread; one mutex guards the cache. QIcon is implicitly
// shared and is copied out of the cache.

#include <QIcon>

#include <string>

namespace dravik {

namespace FileIconCache {

// At most this many icons are kept; beyond it the oldest go.
inline constexpr int kCountLimit = 1000;

// Keyed by `path` exactly as given.
QIcon icon(const std::string& path);

}  // namespace FileIconCache
}  // namespace dravik
