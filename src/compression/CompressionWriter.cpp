#include "compression/CompressionWriter.h"

#include "compression/CompressionLeftovers.h"
#include "diskmap/NativeBulkDirectoryReader.h"

namespace dravik {

std::vector<std::string> CompressionWriter::removeLeftovers(const std::vector<std::string>& folders, Date before,
                                                            const CompressedFileStore& store) {
    NativeBulkDirectoryReader reader(store.directories());
    std::vector<std::string> kept;
    std::vector<std::string> stack;
    std::vector<std::string> leftovers;
    for (const auto& folder : folders) {
        const auto status = store.statNoFollow(folder, nullptr);
        if (!status) continue;
        const std::uint64_t device = status->device;
        stack.assign(1, folder);
        while (!stack.empty()) {
            const std::string path = std::move(stack.back());
            stack.pop_back();
            leftovers.clear();
            reader.enumerateEntries(path, [&](const NativeDirectoryEntry& entry) {
                if (entry.deviceID != device) return true;
                const std::string& name = entry.fileName();
                if (entry.objectType == DirectoryObjectType::regular && name.starts_with(CompressionLeftovers::kWorkingPrefix))
                    leftovers.push_back(name);
                else if (entry.objectType == DirectoryObjectType::directory && entry.mountStatus == 0)
                    stack.push_back(path + "/" + name);
                return true;
            });
            for (const auto& name : leftovers)
                if (auto keptPath = CompressionLeftovers::clear(name, path, before, store)) kept.push_back(std::move(*keptPath));
        }
    }
    return kept;
}

}  // namespace dravik
