/*
 * Mixes the same four fields that the key's defaulted equality compares, so equal keys get equal
 * hashes.
 */
#include "model/ScanSelectionKey.h"

#include "core/Hashing.h"

std::size_t std::hash<dravik::ScanSelectionKey>::operator()(const dravik::ScanSelectionKey& key) const noexcept {
    std::size_t seed = std::hash<std::string>()(key.path);
    dravik::hashCombine(seed, static_cast<std::size_t>(key.category));
    // The device number is mixed in with the file number because a file number identifies a file
    // only within its own device.
    dravik::hashCombine(seed, dravik::hashOptional(key.fileSystemIdentity, [](const dravik::FileSystemIdentity& id) {
                            std::size_t s = std::hash<std::uint64_t>()(id.deviceID);
                            dravik::hashCombine(s, std::hash<std::uint64_t>()(id.fileID));
                            return s;
                        }));
    dravik::hashCombine(seed, dravik::hashOptional(key.part, [](dravik::CandidateSelection::Rule rule) {
                            return static_cast<std::size_t>(rule);
                        }));
    return seed;
}
