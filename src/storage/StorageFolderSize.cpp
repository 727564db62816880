#include "storage/StorageFolderSize.h"

#include <string_view>
#include <utility>

#include "core/json/JsonCoding.h"
#include "core/json/FieldTable.h"
#include "storage/StoryStreams.h"

namespace dravik {
namespace {

// Folders the scanner measured, and the hidden parts of the disk; other
// pseudo-nodes (free space, the Trash, summaries) are no folders.
bool keepsChild(const DiskMapNode& child, std::int64_t minimum) {
    if (child.size < minimum) return false;
    const std::string_view id = child.id;
    if (!id.starts_with("usage://") && !id.starts_with("disk://hidden/")) return false;
    if (id.ends_with("/.other") && child.name == "Other folders") return false;
    return id != "usage:///Root files";
}

StorageFolderSize shallowDigest(const DiskMapNode& node) {
    return StorageFolderSize{node.id, node.name, node.path, node.size < 0 ? 0 : node.size, {}};
}

}  // namespace

StorageFolderSize StorageFolderSize::digest(const DiskMapNode& node, std::int64_t minimum) {
    StorageFolderSize root = shallowDigest(node);
    // Each entry's children are all added at once, before any of them is
    // pushed, so the pointers into those vectors stay valid.
    std::vector<std::pair<const DiskMapNode*, StorageFolderSize*>> pending{{&node, &root}};
    while (!pending.empty()) {
        const auto [source, digest] = pending.back();
        pending.pop_back();
        std::size_t kept = 0;
        for (const DiskMapNode& child : source->children) kept += keepsChild(child, minimum) ? 1 : 0;
        if (kept == 0) continue;
        digest->children.reserve(kept);
        for (const DiskMapNode& child : source->children)
            if (keepsChild(child, minimum)) digest->children.push_back(shallowDigest(child));
        std::size_t index = 0;
        for (const DiskMapNode& child : source->children)
            if (keepsChild(child, minimum)) pending.emplace_back(&child, &digest->children[index++]);
    }
    return root;
}

constexpr auto kStorageFolderSizeFields = json::fields(
    json::key("id", &StorageFolderSize::id),
    json::key("name", &StorageFolderSize::name),
    json::key("path", &StorageFolderSize::path),
    json::key("bytes", &StorageFolderSize::bytes),
    json::key("children", &StorageFolderSize::children));

// Hand-written hook: a folder read with a negative byte count fails.
void checkBytes(const StorageFolderSize& folder) {
    if (folder.bytes < 0) throw json::DecodeError("a negative byte count").within("bytes");
}

void to_json(Json& j, const StorageFolderSize& folder) { kStorageFolderSizeFields.write(j, folder); }

void from_json(const Json& j, StorageFolderSize& folder) {
    kStorageFolderSizeFields.read(j, folder);
    checkBytes(folder);
}

void decodeStream(json::StreamReader& in, StorageFolderSize& folder) {
    kStorageFolderSizeFields.readStream(in, folder);
    checkBytes(folder);
}

}  // namespace dravik
