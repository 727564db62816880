/*
 * Reads a registry's storage listing line by line into maps of blobs and repositories, then builds
 * a sorted inventory from them. The parse function splits the text and hands each line to a
 * Parser, whose finish step joins links to blob sizes, which is why lines may come in any order.
 * Until then names and digests are mostly views into the listing, so that text must stay alive and
 * unchanged during the call. A failed check throws, and no partial inventory is returned. The
 * fingerprint comes last, since the way it cuts lines relies on their having passed the checks.
 */
#include "containers/RegistryInventoryParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "containers/ContainerStorageError.h"
#include "core/Saturating.h"
#include "core/TextRules.h"
#include "platform/Sha256.h"

namespace dravik::RegistryInventoryParser {
namespace {

// Both matchers are written by hand: a regular-expression engine that
// recurses per repetition is slow on long listings and can exhaust the stack.

constexpr std::string_view kBlobsRoot = "/var/lib/registry/docker/registry/v2/blobs/sha256/";
constexpr std::string_view kRepositoriesRoot = "/var/lib/registry/docker/registry/v2/repositories/";
constexpr std::string_view kLinkMarker = "/link:sha256:";
constexpr std::string_view kDigestPrefix = "sha256:";

// Upper-case digits are refused, so a digest has one spelling and links can be matched to blobs by
// comparing text.
bool isHexDigits64(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool isLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

[[noreturn]] void fail(const char* message) { throw ContainerStorageError(message); }

// A decimal number for a time: an optional sign, digits with an optional
// fraction and exponent, and nothing else; it must be finite.
std::optional<double> finiteNumber(std::string_view text) {
    // std::from_chars does not accept a leading plus, so it is cut off here. Without the second
    // test, "+-5" would then be read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing text such as "12x". from_chars also reads words like "inf" and
    // "nan", which the finite test turns away.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

struct Blob {
    std::int64_t size = 0;
    double time = 0;
};

struct WorkingRepository {
    std::vector<std::pair<std::string_view, std::string_view>> tags;  // tag, hex; later lines win
    std::vector<std::string_view> manifests;
    std::vector<std::string_view> layers;
};

std::string digestOf(std::string_view hex) {
    std::string digest;
    digest.reserve(kDigestPrefix.size() + hex.size());
    digest.append(kDigestPrefix).append(hex);
    return digest;
}

void sortUnique(std::vector<std::string_view>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// Every non-overlapping occurrence of `what` removed.
std::string removingAll(std::string_view text, std::string_view what) {
    std::string out;
    std::size_t from = 0;
    // The search resumes after each removed piece, so a match that only forms when its neighbours
    // close up stays: taking "ab" out of "aabb" leaves "ab".
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, from)) {
        out.append(text.substr(from, at - from));
        from = at + what.size();
    }
    out.append(text.substr(from));
    return out;
}

class Parser {
public:
    explicit Parser(std::size_t lines) {
        m_blobs.reserve(lines / 2);
        m_repositories.reserve(lines / 16);
    }

    // Splits the line at runs of spaces into exactly four pieces: marker, size, time and path. A
    // fifth piece fails, so a path containing a space is refused. The digest is the name of the
    // folder that holds the last path piece, so a path ending in "/H/data" gives H.
    void blobLine(std::string_view line) {
        std::string_view pieces[4];
        std::size_t count = 0;
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == ' ') {
                ++i;
                continue;
            }
            std::size_t end = line.find(' ', i);
            if (end == std::string_view::npos) end = line.size();
            if (count == 4) fail(kIncompleteMetadata);
            pieces[count++] = line.substr(i, end - i);
            i = end;
        }
        if (count != 4) fail(kIncompleteMetadata);
        const auto size = wholeNumber(pieces[1]);
        if (!size || *size < 0) fail(kIncompleteMetadata);
        const auto time = finiteNumber(pieces[2]);
        if (!time) fail(kIncompleteMetadata);
        std::string_view path = pieces[3];
        if (path.substr(0, kBlobsRoot.size()) != kBlobsRoot) fail(kIncompleteMetadata);
        // The piece before the last, empty pieces dropped.
        std::size_t end = path.size();
        while (end > 0 && path[end - 1] == '/') --end;
        std::size_t lastStart = path.rfind('/', end - 1) + 1;
        std::size_t folderEnd = lastStart;
        while (folderEnd > 0 && path[folderEnd - 1] == '/') --folderEnd;
        std::size_t folderStart = folderEnd == 0 ? 0 : path.rfind('/', folderEnd - 1) + 1;
        std::string_view hex = path.substr(folderStart, folderEnd - folderStart);
        if (!isHexDigits64(hex)) fail(kInvalidLayerIdentity);
        // A second line for the same digest replaces the first, so a blob is never counted twice.
        m_blobs[hex] = Blob{*size, *time};
    }

    // Files the digest of one link line under its repository. After the root,
    // "team/app/_layers/sha256/..." splits into the name "team/app" and the rest
    // "/_layers/sha256/...", whose beginning decides which list the digest joins. The digest
    // stored is the one after the marker, not the one in the path.
    void linkLine(std::string_view line) {
        if (line.substr(0, kRepositoriesRoot.size()) != kRepositoriesRoot) fail(kUnsupportedLayout);
        const std::size_t marker = line.find(kLinkMarker);
        if (marker == std::string_view::npos) fail(kUnsupportedLayout);
        std::string_view linkPath = line.substr(0, marker);
        std::string_view relative = linkPath.substr(kRepositoriesRoot.size());
        // When the root occurs again inside the path, removing it takes a new string. The map keys
        // view that text until finish, so it lives in a deque, where adding at the end leaves
        // earlier strings in place; a growing vector could move short strings and break the views.
        if (relative.find(kRepositoriesRoot) != std::string_view::npos)
            relative = m_rebuilt.emplace_back(removingAll(linkPath, kRepositoriesRoot));
        std::string_view hex = line.substr(marker + kLinkMarker.size());
        if (!isHexDigits64(hex)) fail(kInvalidReference);
        // A component of a valid name cannot start with an underscore, so the first "/_" never
        // falls inside such a name.
        const std::size_t split = relative.find("/_");
        if (split == std::string_view::npos) fail(kInvalidReference);
        std::string_view name = relative.substr(0, split), rest = relative.substr(split);
        if (!validRepository(name)) fail(kInvalidServiceName);

        // A repository enters the map only in one of the branches below, so one with nothing but
        // unused links is left out of the inventory, though its lines must still pass the checks
        // above.
        constexpr std::string_view layers = "/_layers/sha256/", revisions = "/_manifests/revisions/sha256/",
                                   tags = "/_manifests/tags/", current = "/current";
        auto startsWith = [&](std::string_view p) { return rest.substr(0, p.size()) == p; };
        if (startsWith(layers)) {
            m_repositories[name].layers.push_back(hex);
        } else if (startsWith(revisions)) {
            m_repositories[name].manifests.push_back(hex);
        } else if (startsWith(tags) && rest.size() >= current.size() &&
                   rest.substr(rest.size() - current.size()) == current) {
            // Drop the first 17 and last 8 characters (they may overlap).
            const std::size_t cut = tags.size() + current.size();
            // For "/_manifests/tags/1.2/current" the size is 28 and cut is 25, so 3 characters
            // from position 17 remain: "1.2". In "/_manifests/tags/current" one slash belongs to
            // both ends, the size 24 is below cut, and the tag is empty.
            std::string_view tag = rest.size() > cut ? rest.substr(tags.size(), rest.size() - cut) : std::string_view();
            m_repositories[name].tags.emplace_back(tag, hex);
        }
        // Any other link, such as a tag's index, is not used.
    }

    RegistryInventory finish(const ContainerInstance& container, const std::string& volume) {
        RegistryInventory inventory;
        inventory.container = container;
        inventory.volume = volume;
        inventory.repositories.reserve(m_repositories.size());
        for (auto& [name, working] : m_repositories) {
            RegistryRepository repository;
            repository.name = std::string(name);
            for (const auto& [tag, hex] : working.tags) repository.tags.insert_or_assign(std::string(tag), digestOf(hex));
            // Sorting first makes each digest the largest so far, so inserting with the end as the
            // hint needs no search.
            sortUnique(working.manifests);
            for (std::string_view hex : working.manifests)
                repository.manifests.insert(repository.manifests.end(), digestOf(hex));
            // Duplicates must go before the sum below, or a layer linked on two lines would count
            // its size twice.
            sortUnique(working.layers);
            for (std::string_view hex : working.layers) {
                repository.layers.insert(repository.layers.end(), digestOf(hex));
                auto blob = m_blobs.find(hex);
                // A layer whose blob has no line in the listing stays in the set, but adds no
                // bytes and no write time.
                if (blob == m_blobs.end()) continue;
                repository.linkedBytes = saturatingAdd(repository.linkedBytes, blob->second.size);
                const Date written = Date::since1970(blob->second.time);
                if (!repository.newestWrite || written > *repository.newestWrite) repository.newestWrite = written;
            }
            inventory.repositories.push_back(std::move(repository));
        }
        // The map gives no fixed order. Names are unique, so comparing them when sizes are equal
        // settles one order for the same content.
        std::sort(inventory.repositories.begin(), inventory.repositories.end(),
                  [](const RegistryRepository& a, const RegistryRepository& b) {
                      if (a.linkedBytes != b.linkedBytes) return a.linkedBytes > b.linkedBytes;
                      return a.name < b.name;
                  });
        std::vector<std::pair<std::string_view, std::int64_t>> blobs;
        blobs.reserve(m_blobs.size());
        for (const auto& [hex, blob] : m_blobs) blobs.emplace_back(hex, blob.size);
        std::sort(blobs.begin(), blobs.end());
        for (const auto& [hex, size] : blobs) inventory.blobBytes.emplace_hint(inventory.blobBytes.end(), digestOf(hex), size);
        return inventory;
    }

private:
    std::unordered_map<std::string_view, Blob> m_blobs;
    std::unordered_map<std::string_view, WorkingRepository> m_repositories;
    std::deque<std::string> m_rebuilt;  // relative paths that needed more than a cut; views point here
};

// SHA-256 of the lines in byte order (which is code-point order for
// UTF-8), joined by line feeds. Only for lines that parsed: each is a link
// line, all sharing the repositories root, or a blob line beginning "B ".
// As '/' sorts before 'B', the link lines come first; within each kind the
// lines compare by what follows the shared beginning.
std::string fingerprintOf(const std::vector<std::string_view>& lines) {
    std::vector<std::string_view> links, blobs;
    links.reserve(lines.size());
    for (std::string_view line : lines) {
        if (line.substr(0, kRepositoriesRoot.size()) == kRepositoriesRoot)
            links.push_back(line.substr(kRepositoriesRoot.size()));
        else
            blobs.push_back(line.substr(2));
    }
    std::sort(links.begin(), links.end());
    std::sort(blobs.begin(), blobs.end());

    Sha256 hash;
    std::string chunk;
    chunk.reserve(1 << 20);
    bool first = true;
    auto add = [&](std::string_view beginning, std::string_view rest) {
        if (!first) chunk += '\n';
        first = false;
        chunk.append(beginning).append(rest);
        // Flushing starts 4096 bytes below the 1 MiB reserved, so a line of up to 4096 bytes and
        // its line feed still fit without growing the buffer. A longer line just makes it grow.
        if (chunk.size() >= (1u << 20) - 4096) {
            hash.update(chunk);
            chunk.clear();
        }
    };
    for (std::string_view rest : links) add(kRepositoriesRoot, rest);
    for (std::string_view rest : blobs) add("B ", rest);
    hash.update(chunk);
    return Sha256::hex(hash.finish());
}

}  // namespace

// The size test comes first because substr throws when its start lies beyond the end, as it would
// here for a text shorter than the prefix.
bool isDigest(std::string_view text) {
    return text.size() == kDigestPrefix.size() + 64 && text.substr(0, kDigestPrefix.size()) == kDigestPrefix &&
           isHexDigits64(text.substr(kDigestPrefix.size()));
}

// Scans once from left to right without backtracking; alnumRun advances the shared position and
// tells whether it moved. "a__b/c--d" passes, while "a___b", "a._b" and "a/" fail, because a
// separator or slash must be followed by an alphanumeric run. An empty name fails at the first
// run.
bool validRepository(std::string_view name) {
    if (name.size() > 255) return false;
    std::size_t i = 0;
    auto alnumRun = [&] {
        const std::size_t start = i;
        while (i < name.size() && isLowerAlnum(name[i])) ++i;
        return i > start;
    };
    for (;;) {
        // One component: an alphanumeric run, then separator-and-run pairs.
        if (!alnumRun()) return false;
        while (i < name.size() && name[i] != '/') {
            const char c = name[i];
            if (c == '.') {
                ++i;
            } else if (c == '_') {
                ++i;
                if (i < name.size() && name[i] == '_') ++i;  // "__"; a third would need a run first
            } else if (c == '-') {
                while (i < name.size() && name[i] == '-') ++i;
            } else {
                return false;
            }
            if (!alnumRun()) return false;
        }
        if (i == name.size()) return true;
        ++i;  // the "/" before the next component
    }
}

// Empty lines are skipped, and the last line needs no line feed. Empty output gives an inventory
// without repositories or blobs.
RegistryInventory parse(std::string_view output, const ContainerInstance& container, const std::string& volume) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < output.size();) {
        const void* found = std::memchr(output.data() + start, '\n', output.size() - start);
        const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - output.data())
                                      : output.size();
        if (end > start) lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    Parser parser(lines.size());
    for (std::string_view line : lines) {
        // Whatever does not begin with "B " goes to linkLine, where a stray message fails the test
        // for the repositories root.
        if (line.size() >= 2 && line[0] == 'B' && line[1] == ' ')
            parser.blobLine(line);
        else
            parser.linkLine(line);
    }
    RegistryInventory inventory = parser.finish(container, volume);
    inventory.fingerprint = fingerprintOf(lines);
    return inventory;
}

}  // namespace dravik::RegistryInventoryParser
