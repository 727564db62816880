/*
 * Reads string values from a bundle's property list and finds files installed next to a program.
 * Both property lookups go through one helper, which loads the list under a size cap, parses it
 * and copies the string out before the parsed tree is freed. The resource lookups start from an
 * absolute program path and answer only when a regular file is there. Nothing is cached, so each
 * call goes to the disk again.
 */
#include "platform/Bundle.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"

namespace dravik::Bundle {
namespace {

// 4 MiB. A longer list counts as unreadable, so a cut-off prefix is never parsed.
constexpr std::size_t kMaxInfoBytes = 4 << 20;

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
struct CharFree {
    void operator()(char* text) const { std::free(text); }
};

}  // namespace

namespace {

// The string value of `key` in the bundle's information dictionary.
std::optional<std::string> infoValue(const std::string& bundlePath, const char* key) {
    bool truncated = false;
    // readRegularFile asks the fault seam first and never blocks on a FIFO.
    auto data = readRegularFile(bundlePath + "/Contents/Info.plist", kMaxInfoBytes, &truncated);
    if (!data || truncated || data->empty()) return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(data->data(), static_cast<std::uint32_t>(data->size()), &parsed);
    // Owns the whole tree. Items looked up in it are borrowed and must not be freed by themselves.
    std::unique_ptr<void, PlistFree> root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
    plist_t item = plist_dict_get_item(root.get(), key);
    if (!item || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
    char* raw = nullptr;
    plist_get_string_val(item, &raw);
    std::unique_ptr<char, CharFree> text(raw);
    if (!text) return std::nullopt;
    return std::string(text.get());
}

}  // namespace

std::optional<std::string> bundleIdentifier(const std::string& bundlePath) {
    auto identifier = infoValue(bundlePath, "CFBundleIdentifier");
    if (!identifier || identifier->empty()) return std::nullopt;
    return identifier;
}

std::optional<std::string> infoString(const std::string& bundlePath, const std::string& key) {
    return infoValue(bundlePath, key.c_str());
}

std::optional<std::string> resource(const std::string& program, const std::string& name) {
    if (program.empty() || program.front() != '/' || name.empty()) return std::nullopt;
    // Two path components come off: /usr/bin/tool gives /usr/bin, then /usr, so the file is sought
    // in /usr/share/dravik/.
    const std::string bin = program.substr(0, program.find_last_of('/'));
    const std::string prefix = bin.substr(0, bin.find_last_of('/'));
    const std::string path = prefix + "/share/dravik/" + name;
    const auto status = statFollow(path);
    if (!status || status->type != FileType::regular) return std::nullopt;
    return path;
}

std::optional<std::string> mainResource(const std::string& name) { return resource(currentExecutablePath(), name); }

}  // namespace dravik::Bundle
