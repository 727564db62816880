#include "storage/StorageStoryStore.h"

#include "cleanup/StoreFiles.h"
#include "platform/Paths.h"

namespace dravik {

const std::string& StorageStoryStoreError::errorDescription() const {
    static const std::string unreadable =
        "Storage Story history could not be read. The original local file was left unchanged.";
    return unreadable;
}

StorageStoryFolderArchive::StorageStoryFolderArchive(std::string directory) : m_directory(std::move(directory)) {}

std::string StorageStoryFolderArchive::fileName(const std::string&) { return {}; }
void StorageStoryFolderArchive::write(const StorageFolderSize&, const std::string&) {}
std::optional<StorageFolderSize> StorageStoryFolderArchive::folders(const std::string&) { return std::nullopt; }
void StorageStoryFolderArchive::keepOnly(const std::set<std::string>&) {}
std::optional<StorageStoryComparison> StorageStoryFolderArchive::withFolders(const StorageStoryComparison&) {
    return std::nullopt;
}
void StorageStoryFolderArchive::remember(const StorageFolderSize&, const std::string&) {}

namespace {
std::string resolved(std::optional<std::string> baseFolder) {
    return baseFolder ? std::move(*baseFolder) : Paths::applicationSupportDirectory();
}
}  // namespace

StorageStoryStore::StorageStoryStore(std::optional<std::string> baseFolder, int maxEntries, int mapsKeepingFolders)
    : m_baseFolder(resolved(std::move(baseFolder))),
      m_maxEntries(maxEntries < 2 ? 2 : maxEntries),
      m_mapsKeepingFolders(mapsKeepingFolders < 2 ? 2 : mapsKeepingFolders),
      m_folderArchive(StoreFiles::inFolder(m_baseFolder, StorageStoryFolderArchive::kFolderName)) {}

std::string StorageStoryStore::fileURL() const { return StoreFiles::inFolder(m_baseFolder, kFileName); }

std::vector<StorageStoryCheckpoint> StorageStoryStore::load() { return {}; }
std::vector<StorageStoryCheckpoint> StorageStoryStore::record(const StorageStoryCheckpoint&) { return {}; }
std::vector<StorageStoryCheckpoint> StorageStoryStore::replace(std::vector<StorageStoryCheckpoint>) { return {}; }
void StorageStoryStore::clear() {}
bool StorageStoryStore::isValid(const StorageStoryCheckpoint&) { return false; }

}  // namespace dravik
