/*
 * Builds the page's wording from raw sizes, dates, names and counts without keeping any state:
 * registryHelp joins containerName and dateDetail into one text, where a repository without a
 * known write adds no date, and clearSize passes sizes of at least 1 byte on to size.
 */
#include "containers/ContainerPageTexts.h"

#include "containers/RegistryInventory.h"
#include "containers/RegistryRepository.h"
#include "core/DateStyles.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"

namespace dravik::ContainerPageTexts {

std::string size(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }

std::optional<std::string> clearSize(std::optional<std::int64_t> bytes) {
    if (!bytes) return std::nullopt;
    if (*bytes < 1) return std::string(kShared);
    return size(*bytes);
}

std::string dateDetail(const RegistryRepository& repository) {
    if (!repository.newestWrite) return {};
    return " \u00b7 latest layer write " + DateStyles::abbreviatedDate(*repository.newestWrite);
}

std::string registryHelp(const RegistryInventory& inventory, const RegistryRepository& repository) {
    return "Every stored version in " + containerName(inventory.container.name) + dateDetail(repository) +
           ". Other services keep their shared layers.";
}

std::string containerName(std::string_view name) {
    const std::size_t first = name.find_first_not_of('/');
    if (first == std::string_view::npos) return {};
    // A last character exists once a first was found, so this needs no check of its own:
    // "/web/db/" gives first 1 and last 6, thus "web/db" with its inner slash kept.
    const std::size_t last = name.find_last_not_of('/');
    return oneLine(name.substr(first, last - first + 1));
}

std::string counted(std::int64_t count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace dravik::ContainerPageTexts
