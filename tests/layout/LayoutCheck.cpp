/*
 * Walks the src and tests trees, reads the headers and sources in them line by line, and turns
 * includes that break the layer order into lines of text. AreaOrder::read first makes a map from
 * area to layer number out of the order file; layoutViolations then collects the files whose
 * second path component is a known area, sorts them and hands them one by one to check. There,
 * quoted includes are judged by comparing layers, and angle-bracket includes by Qt and Linux name
 * patterns. Findings gather in one vector, so a run lists them together and does not stop at the
 * first.
 */
#include "LayoutCheck.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace dravik::test {
namespace fs = std::filesystem;
namespace {

// Entries are compared as prefixes: sys/ covers sys/stat.h and the rest of that directory. An
// angle-bracket include that matches no entry and is no Qt header passes unreported, so a further
// system header needs its own entry.
constexpr std::array<std::string_view, 20> kSystemHeaderPrefixes = {
    "sys/",     "linux/",  "asm/",    "dirent.h", "fcntl.h",  "unistd.h", "mntent.h",
    "blkid/",   "systemd/", "poll.h", "spawn.h",  "pty.h",    "termios.h", "pwd.h",
    "grp.h",    "dlfcn.h", "sched.h", "pthread.h", "plist/",  "xcb/"};

constexpr std::string_view kCentralModel = "model/TessikModel.h";

bool isSystemHeader(std::string_view header) {
    return std::any_of(kSystemHeaderPrefixes.begin(), kSystemHeaderPrefixes.end(),
                       [&](std::string_view prefix) { return header.starts_with(prefix); });
}

// <QWidget>, <QtCore/…> and the lower-case <qdrawutil.h> forms.
bool isQtHeader(std::string_view header) {
    if (header.size() > 1 && header[0] == 'Q') return true;
    // The slash test keeps directories that begin with a lower-case q out, so qfoo/bar.h is no Qt
    // header.
    return header.size() > 3 && header[0] == 'q' && header.ends_with(".h") &&
           header.find('/') == std::string_view::npos;
}

// Gives diskmap for diskmap/DiskMapNode.h. Without a slash the result is empty, which is never an
// area name, so check takes such a header as lying beside the file.
std::string firstComponent(std::string_view path) {
    const auto slash = path.find('/');
    return std::string(slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash));
}

// Compares whole components: src/design/views/Look.h matches views, src/design/reviews/Look.h does
// not.
bool hasComponent(const fs::path& path, std::string_view name) {
    return std::any_of(path.begin(), path.end(), [&](const fs::path& part) { return part == name; });
}

struct SourceFile {
    fs::path relative;  // to the root, "src/core/X.h"
    std::string area;
    bool inSources = false;  // src/, not tests/
    bool mayUseWidgets = false;
};

// The file's area must be a key of order.layerOf, since at() throws otherwise; layoutViolations
// drops files of unknown areas before calling.
void check(const fs::path& root, const SourceFile& file, const AreaOrder& order, std::vector<std::string>& out) {
    // Static, so the pattern is compiled once for all files. Group 1 keeps the opening bracket or
    // quote, group 2 the header name.
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::ifstream in(root / file.relative);
    const int own = order.layerOf.at(file.area);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // The expression is slow; most lines have no include to look at.
        if (line.find("include") == std::string::npos) continue;
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const std::string header = m[2];
        auto report = [&](const std::string& what) {
            out.push_back(file.relative.generic_string() + ":" + std::to_string(number) + ": " + what);
        };
        if (m[1] == "<") {
            // Tests may use Qt and system headers in any area; of the rules here only the layer
            // order below binds them.
            if (!file.inSources) continue;
            if (isQtHeader(header) && !file.mayUseWidgets)
                report("Qt header <" + header + "> outside views/ and the top of src/app/");
            if (isSystemHeader(header) && file.area != "platform")
                report("Linux system header <" + header + "> outside src/platform/");
            continue;
        }
        const std::string target = firstComponent(header);
        const auto layer = order.layerOf.find(target);
        if (layer == order.layerOf.end()) continue;  // a header beside the file
        if (target != file.area) {
            // A higher number is a higher layer. Equal numbers mean two areas on one line of the
            // order, and those may not include each other either.
            if (layer->second > own)
                report(file.area + " includes \"" + header + "\" of " + target + ", an area above it");
            else if (layer->second == own)
                report(file.area + " includes \"" + header + "\" of " + target + ", an area beside it");
        }
        // Checked apart from the layers, so a single include can give two findings, one for its
        // area and one for being a widget header.
        if (file.inSources && header.find("/views/") != std::string::npos && !file.mayUseWidgets)
            report("widget header \"" + header + "\" included outside views/ and the top of src/app/");
        // Only the composition root (the top of src/app) and the ports' implementations hold the
        // whole model; every view, the application's own among them, reaches it through a port.
        if (file.inSources && hasComponent(file.relative, "views") && header == kCentralModel)
            report("view includes \"" + header + "\": a view reaches the central model through its page's port");
    }
}

}  // namespace

AreaOrder AreaOrder::read(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read the area order " + file.string());
    AreaOrder order;
    std::string line;
    // The line index is the layer number, so an empty line names no area but still uses up a
    // number.
    for (int layer = 0; std::getline(in, line); ++layer) {
        std::istringstream words(line);
        for (std::string area; words >> area;)
            if (!order.layerOf.emplace(area, layer).second)
                throw std::runtime_error("area " + area + " is named twice in " + file.string());
    }
    return order;
}

std::vector<std::string> layoutViolations(const fs::path& root, const AreaOrder& order) {
    std::vector<std::string> out;
    std::vector<SourceFile> files;
    for (const char* top : {"src", "tests"}) {
        // A root may hold only one of the two directories, as small fixture trees do; iterating
        // over a missing one would throw.
        if (!fs::is_directory(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            SourceFile file;
            file.relative = fs::relative(entry.path(), root);
            auto part = file.relative.begin();
            ++part;
            if (part == file.relative.end()) continue;
            // For a file directly in src this is the file's own name, so it is reported as an area
            // in no layer unless the order names it.
            file.area = part->string();
            file.inSources = std::string_view(top) == "src";
            if (!order.layerOf.contains(file.area)) {
                // Tests hold their support and this check beside the areas.
                if (file.inSources) out.push_back(file.relative.generic_string() + ":1: src/" + file.area +
                                                  " is in no layer of the area order");
                continue;
            }
            // Three components, as in src/app/main.cpp, mean the file lies directly in the area;
            // src/app/views/Root.cpp has four and qualifies through views instead.
            const bool appTop = file.area == "app" && std::distance(file.relative.begin(), file.relative.end()) == 3;
            file.mayUseWidgets = hasComponent(file.relative, "views") || appTop;
            files.push_back(std::move(file));
        }
    }
    // Directory iteration has no specified order, so sorting by path keeps the findings of check
    // repeatable.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.relative < b.relative; });
    for (const auto& file : files) check(root, file, order, out);
    return out;
}

}  // namespace dravik::test
