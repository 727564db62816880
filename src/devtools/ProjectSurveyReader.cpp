/*
 * Turns project files met by a walk into entries of a ProjectSurvey. note() branches on the file's
 * name: Gradle wrapper and Rust toolchain files yield the version they name whatever their age,
 * while a dependency file counts only when isActive() finds a recent change, and then adds its
 * project's name under each tool its text uses. Results gather in the caller's survey over many
 * calls. readsFile() has to accept the same names as note(), or a walk that filters by it would
 * miss files.
 */
#include "devtools/ProjectSurveyReader.h"

#include <algorithm>
#include <array>

#include "core/TextRules.h"
#include "core/json/EnumTraits.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

constexpr std::array<std::string_view, 5> kProjectFiles = {"package.json", "pyproject.toml", "requirements.txt",
                                                           "Pipfile", "environment.yml"};
constexpr std::array<std::string_view, 4> kLockFiles = {"package-lock.json", "pnpm-lock.yaml", "yarn.lock",
                                                        "uv.lock"};
// Kept in lower case, because projectName() lowers a folder's name before looking it up here.
constexpr std::array<std::string_view, 18> kGenericFolders = {
    "e2e",      "tests",   "test", "web",        "app",     "apps", "client", "server",  "frontend",
    "backend",  "packages", "src", "playwright", "cypress", "ui",   "site",   "desktop", "mobile"};
constexpr int kGitLevels = 4;     // the project's folder and three above it
constexpr int kGenericSteps = 3;  // generic names passed over at most

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string_view lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return path;
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "/a/b/" gives "/a" and a bare name gives ".". The root is its own parent, so loops that climb
// stay there instead of running out of path.
std::string parentOf(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// The root already ends in a slash, so adding another would give "//name".
std::string joined(const std::string& folder, std::string_view name) {
    return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

// At most 256 KiB of a regular file (a FIFO or link gives nothing), with
// invalid UTF-8 repaired; nothing for an empty or unreadable file.
std::optional<std::string> readProjectFile(const std::string& path) {
    auto bytes = readRegularFile(path, ProjectSurveyReader::maxReadBytes);
    if (!bytes || bytes->empty()) return std::nullopt;
    return repairedUTF8(*bytes);
}

// Double and single quotes removed from both ends, as many as there are.
std::string_view trimmingQuotes(std::string_view s) {
    while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
    return s;
}

}  // namespace

void ProjectSurveyReader::note(ProjectSurvey& survey, const std::string& file, Date now) {
    const std::string_view name = lastComponent(file);
    if (name == "gradle-wrapper.properties") {
        if (auto text = readProjectFile(file))
            if (auto version = gradleVersion(*text)) survey.gradleVersions.insert(*version);
        return;
    }
    if (name == "rust-toolchain" || name == "rust-toolchain.toml") {
        if (auto text = readProjectFile(file))
            if (auto channel = rustChannel(*text)) survey.rustChannels.insert(*channel);
        return;
    }
    // The name is tested first because isActive() may examine up to nine paths: the file, four
    // lock files and four git indexes.
    if (!contains(kProjectFiles, name) || !isActive(file, now)) return;
    auto text = readProjectFile(file);
    if (!text) return;
    std::optional<std::string> project;
    for (ProjectTool tool : json::allCases<ProjectTool>()) {
        if (!isUsed(tool, *text, name)) continue;
        // Worked out at the first tool that matches and reused for the rest, so one file names the
        // same project under every tool.
        if (!project) project = projectName(parentOf(file));
        survey.activeToolUsers[tool].insert(*project);
    }
}

bool ProjectSurveyReader::readsFile(std::string_view fileName) {
    return fileName == "gradle-wrapper.properties" || fileName == "rust-toolchain" ||
           fileName == "rust-toolchain.toml" || contains(kProjectFiles, fileName);
}

std::optional<std::string> ProjectSurveyReader::gradleVersion(std::string_view wrapperProperties) {
    // The order matters: ".zip" also ends the two longer forms, and trying it first would turn
    // "8.5-bin.zip" into "8.5-bin".
    static constexpr std::array<std::string_view, 3> kEndings = {"-bin.zip", "-all.zip", ".zip"};
    for (std::string_view line : splitLines(wrapperProperties)) {
        if (!trimmingBlanks(line).starts_with("distributionUrl")) continue;
        // The last match is taken because a folder earlier in the address may contain "gradle-"
        // too: ".../gradle-mirror/gradle-8.5-all.zip" leaves "8.5-all.zip", and then "8.5".
        auto at = line.rfind("gradle-");
        if (at == std::string_view::npos) continue;
        std::string_view rest = line.substr(at + 7);
        for (std::string_view ending : kEndings) {
            if (!rest.ends_with(ending)) continue;
            rest.remove_suffix(ending.size());
            if (!rest.empty()) return std::string(rest);
            break;
        }
    }
    return std::nullopt;
}

// Makes two passes: the first looks for a "channel" key on any line, the second takes the first
// meaningful line as the whole value. The key has to be sought first, because the second pass
// gives up at the first line with an equals sign.
std::optional<std::string> ProjectSurveyReader::rustChannel(std::string_view toolchainFile) {
    const auto lines = splitLines(toolchainFile);
    for (std::string_view raw : lines) {
        std::string_view line = trimmingBlanks(raw);
        if (!line.starts_with("channel")) continue;
        auto equals = line.find('=');
        if (equals == std::string_view::npos) break;  // no value here: the one-line form decides
        std::string_view value = trimmingQuotes(trimmingBlanks(line.substr(equals + 1)));
        if (value.empty()) return std::nullopt;
        return std::string(value);
    }
    for (std::string_view raw : lines) {
        std::string_view line = trimmingBlanks(raw);
        if (line.empty() || line.starts_with("#") || line.starts_with("[")) continue;
        // An equals sign marks a table entry such as a path, not a bare channel name, so the file
        // names no channel.
        if (line.find('=') != std::string_view::npos) return std::nullopt;
        return std::string(line);
    }
    return std::nullopt;
}

// Runs from the cheapest evidence to the widest and stops at the first recent path. A path that
// cannot be examined counts as not recent, and a time exactly at the limit still counts.
bool ProjectSurveyReader::isActive(const std::string& projectFile, Date now) {
    const Date since = now - activeSeconds;
    auto recent = [&](const std::string& path) {
        auto status = statNoFollow(path);
        return status && status->modified >= since;
    };
    if (recent(projectFile)) return true;
    const std::string folder = parentOf(projectFile);
    for (std::string_view lock : kLockFiles)
        if (recent(joined(folder, lock))) return true;
    std::string level = folder;
    // For a file in "/p/a/b/c" this tries c, b, a and p, so a package nested in a larger
    // repository counts as active when that repository's index changed.
    for (int i = 0; i < kGitLevels; ++i) {
        if (recent(joined(level, ".git/index"))) return true;
        level = parentOf(level);
    }
    return false;
}

// "/home/shop/apps/web/src" passes over src, web and apps and gives "shop". After three steps the
// name reached is used even if it is generic too, so "/w/app/web/src/test" gives "app".
std::string ProjectSurveyReader::projectName(const std::string& folder) {
    std::string current = folder;
    for (int i = 0; i < kGenericSteps; ++i) {
        if (!contains(kGenericFolders, lowercased(lastComponent(current)))) break;
        current = parentOf(current);
    }
    return std::string(lastComponent(current));
}

}  // namespace dravik
