/*
 * Builds a path lookup that keeps its own context, fixed from then on, but asks for the appearance
 * at each call, so colours follow a change without a new lookup.
 */
#include "app/ExploreStorageAreas.h"

#include "storage/StorageAreaRules.h"

namespace dravik {

DescribeStorageArea exploreStorageAreas(StorageAreaContext context, std::function<Appearance()> appearance) {
    return [context = std::move(context),
            appearance = std::move(appearance)](const std::string& path) -> std::optional<ExploreStorageArea> {
        if (!path.starts_with('/')) return std::nullopt;
        StorageAreaDescription area = describeArea(path, context);
        return ExploreStorageArea{std::move(area.label), resolve(area.color, appearance())};
    };
}

}  // namespace dravik
