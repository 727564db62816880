/*
 * Builds the list of files an install should bring and the list a prefix really holds, and reads a
 * PNG's size from its header. Both lists use paths relative to the prefix and the same sort order,
 * so they can be compared element by element.
 */
#include "InstalledLayout.h"

#include <algorithm>
#include <filesystem>

#include "platform/FileSystem.h"

namespace dravik::test {

std::vector<std::string> installedFiles() {
    const std::string id = kApplicationID;
    std::vector<std::string> files{
        "bin/dravik",
        "share/applications/" + id + ".desktop",
        "share/doc/dravik/NOTICES.md",
        "share/doc/dravik/changelog.gz",
        "share/doc/dravik/copyright",
        "share/dravik/Privacy.md",
        "share/icons/hicolor/scalable/apps/" + id + ".svg",
        "share/metainfo/" + id + ".metainfo.xml",
    };
    for (const int size : kIconSizes) {
        const std::string side = std::to_string(size);
        files.push_back("share/icons/hicolor/" + side + "x" + side + "/apps/" + id + ".png");
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> filesUnder(const std::string& prefix) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(prefix))
        if (entry.is_symlink() || !entry.is_directory())
            files.push_back(fs::relative(entry.path(), prefix).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::pair<int, int>> pngSize(const std::string& path) {
    // The signature, then the IHDR chunk: length, "IHDR", width, height (big-endian).
    const std::optional<std::string> head = readRegularFile(path, 24);
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The 24 bytes end with the height: signature 8, length 4, type 4, width at 16, height at 20.
    // Shorter input is refused before it is indexed.
    if (!head || head->size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), head->begin(),
                                                  [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }) ||
        head->compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    const auto number = [&](std::size_t at) {
        int value = 0;
        // The cast keeps bytes from 0x80 up from turning negative; 00 00 01 00 gives 256.
        for (std::size_t i = at; i < at + 4; ++i) value = (value << 8) | static_cast<unsigned char>((*head)[i]);
        return value;
    };
    return std::pair(number(16), number(20));
}

}  // namespace dravik::test
