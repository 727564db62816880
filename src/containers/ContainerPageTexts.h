#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

struct RegistryInventory;
struct RegistryRepository;

// The texts the Containers & VMs page shares between its parts. Safe from
// any thread (sizes go through the shared formatter under its lock).
namespace ContainerPageTexts {

inline constexpr const char* kShared = "Shared";
// What a size of "Shared" adds to a row's help.
inline constexpr const char* kSharedSentence = " Other items use the same layers, so this alone frees little.";

// A byte count as the page writes it.
std::string size(std::int64_t bytes);
// The size of what a cleanup frees: none when unknown, "Shared" below 1 byte.
std::optional<std::string> clearSize(std::optional<std::int64_t> bytes);
// " · latest layer write <date>", or nothing without a known write.
std::string dateDetail(const RegistryRepository& repository);
// The help of a repository's row.
std::string registryHelp(const RegistryInventory& inventory, const RegistryRepository& repository);
// A container's name as shown: one line, without the "/" at either end.
std::string containerName(std::string_view name);
// "<count> <noun>", with a plural "s" unless the count is exactly 1.
std::string counted(std::int64_t count, std::string_view noun);

}  // namespace ContainerPageTexts
}  // namespace dravik
