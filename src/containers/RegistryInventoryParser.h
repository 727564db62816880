#pragma once

#include <string>
#include <string_view>

#include "containers/ContainerInstance.h"
#include "containers/RegistryInventory.h"

namespace dravik {

// Turns the storage listing of a local registry into an inventory. The
// listing has blob lines ("B <size> <mtime> <path of .../data>") and link
// lines ("<path of .../link>:<digest>"), separated by line feeds, in any order.
namespace RegistryInventoryParser {

inline constexpr const char* kIncompleteMetadata = "The registry returned incomplete image metadata.";
inline constexpr const char* kInvalidLayerIdentity = "Invalid registry layer identity.";
inline constexpr const char* kUnsupportedLayout =
    "The registry layout is unsupported or could not be read completely.";
inline constexpr const char* kInvalidReference = "Invalid registry reference.";
inline constexpr const char* kInvalidServiceName = "Invalid registry service name.";

// The whole inventory, or ContainerStorageError with one of the messages
// above at the first bad line; never a partial inventory.
RegistryInventory parse(std::string_view output, const ContainerInstance& container, const std::string& volume);

// At most 255 characters matching
// ^[a-z0-9]+(?:(?:[._]|__|[-]+)[a-z0-9]+)*(?:/[a-z0-9]+(?:(?:[._]|__|[-]+)[a-z0-9]+)*)*$
bool validRepository(std::string_view name);

// Matches ^sha256:[a-f0-9]{64}$ (the end is the end of the text: no line
// break may follow).
bool isDigest(std::string_view text);

}  // namespace RegistryInventoryParser
}  // namespace dravik
