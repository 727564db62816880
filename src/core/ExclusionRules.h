#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dravik {

// What a person types as a file type to exclude, as stored: without white
// space and line breaks or dots at either end, lower case; nothing unless it
// is 1 to 16 characters of letters, marks and digits of any script.
std::optional<std::string> normalizedFileExtension(std::string_view text);

// An excluded folder as the settings show it: "~" for the home folder,
// "~/rest" inside it, else the path unchanged (a sibling that merely starts
// with the home's letters stays as it is). `home` is standardised first.
std::string excludedFolderDisplay(std::string_view path, std::string_view home);

}  // namespace dravik
