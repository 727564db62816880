#pragma once

#include <QStringList>

#include <optional>
#include <string>

namespace dravik::test {

// The first visible text that tells the person they use a Mac ("Mac",
// "macOS", "Finder", "Macintosh", "System Settings") outside the names of
// formats and products this machine really meets, with the word found;
// nothing when every text is true on Linux.
std::optional<std::string> macWordingIn(const QStringList& texts);

}  // namespace dravik::test
