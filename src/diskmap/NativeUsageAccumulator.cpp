#include "diskmap/NativeUsageAccumulator.h"

#include <algorithm>

#include "core/Saturating.h"
#include "diskmap/NativeDiskUsageScanner.h"

namespace dravik {

NativeUsageAccumulator::NativeUsageAccumulator(std::string name, std::string path)
    : name(std::move(name)), path(std::move(path)) {}

void NativeUsageAccumulator::add(const std::vector<std::string>& directoryComponents, std::int64_t bytes,
                                 int maxDepth) {
    std::lock_guard guard(lock);
    size = saturatingAdd(size, bytes);
    NativeUsageAccumulator* current = this;
    const std::size_t levels =
        std::min(directoryComponents.size(), static_cast<std::size_t>(std::max(maxDepth, 0)));
    for (std::size_t i = 0; i < levels; ++i) {
        const std::string& component = directoryComponents[i];
        auto it = current->children.find(component);
        if (it == current->children.end()) {
            auto child = std::make_unique<NativeUsageAccumulator>(
                component, NativeDiskUsageScanner::childPath(current->path, component));
            it = current->children.emplace(component, std::move(child)).first;
        }
        current = it->second.get();
        current->size = saturatingAdd(current->size, bytes);
    }
}

DiskMapNode NativeUsageAccumulator::freezeUnlocked(std::size_t maxChildren) const {
    DiskMapNode node;
    node.id = "usage://" + path;
    node.name = name;
    node.path = path;
    node.size = size;
    std::vector<DiskMapNode> frozen;
    frozen.reserve(children.size());
    for (const auto& [childName, child] : children) frozen.push_back(child->freezeUnlocked(maxChildren));
    std::sort(frozen.begin(), frozen.end(), diskMapSiblingOrder);
    if (frozen.size() > maxChildren) {
        std::int64_t rest = 0;
        for (std::size_t i = maxChildren; i < frozen.size(); ++i) rest = saturatingAdd(rest, frozen[i].size);
        frozen.resize(maxChildren);
        if (rest > 0) {
            DiskMapNode other;
            other.id = "usage://" + path + "/.other";
            other.name = "Other folders";
            other.path = path == "/" ? std::string("/Other folders") : path + "/Other folders";
            other.size = rest;
            frozen.push_back(std::move(other));
        }
    }
    node.children = std::move(frozen);
    return node;
}

DiskMapNode NativeUsageAccumulator::freeze(std::size_t maxChildren) {
    std::lock_guard guard(lock);
    return freezeUnlocked(maxChildren);
}

}  // namespace dravik
