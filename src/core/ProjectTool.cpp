/*
 * Tells which developer tool a project file mentions, where that tool keeps its caches and what
 * would have to be downloaded again. Detection is a plain text search: isUsed picks a marker list
 * by tool and file name and looks for any of its entries in the lower-cased text. Nothing is
 * parsed, so a mention in a comment counts as well.
 */
#include "core/ProjectTool.h"

#include <array>
#include <string>

#include "core/TextRules.h"

namespace dravik {
namespace {

constexpr std::array<std::string_view, 2> kPlaywrightCaches = {"Library/Caches/ms-playwright", ".cache/ms-playwright"};
constexpr std::array<std::string_view, 1> kPuppeteerCaches = {".cache/puppeteer"};
constexpr std::array<std::string_view, 2> kCypressCaches = {"Library/Caches/Cypress", ".cache/Cypress"};
constexpr std::array<std::string_view, 1> kHuggingFaceCaches = {".cache/huggingface"};

// The quotes are part of the marker, so a longer package name does not match: "playwright-extra"
// in quotes contains none of the three.
constexpr std::array<std::string_view, 3> kPlaywrightPackages = {"\"playwright\"", "\"@playwright/test\"",
                                                                 "\"playwright-core\""};
constexpr std::array<std::string_view, 2> kPuppeteerPackages = {"\"puppeteer\"", "\"puppeteer-core\""};
constexpr std::array<std::string_view, 1> kCypressPackages = {"\"cypress\""};
constexpr std::array<std::string_view, 3> kHuggingFacePackages = {
    "\"@huggingface/transformers\"", "\"@xenova/transformers\"", "\"@huggingface/hub\""};

constexpr std::array<std::string_view, 1> kPlaywrightWords = {"playwright"};
constexpr std::array<std::string_view, 1> kPuppeteerWords = {"pyppeteer"};
constexpr std::array<std::string_view, 6> kHuggingFaceWords = {
    "transformers", "huggingface_hub", "huggingface-hub", "diffusers", "sentence-transformers", "sentence_transformers"};

using Names = std::span<const std::string_view>;

// An empty span means that the tool cannot be recognized in this kind of file; isUsed then answers
// false.
Names markers(ProjectTool tool, bool packageJSON) {
    switch (tool) {
        case ProjectTool::playwright: return packageJSON ? Names(kPlaywrightPackages) : Names(kPlaywrightWords);
        case ProjectTool::puppeteer: return packageJSON ? Names(kPuppeteerPackages) : Names(kPuppeteerWords);
        // Cypress is only ever found in package.json.
        case ProjectTool::cypress: return packageJSON ? Names(kCypressPackages) : Names();
        case ProjectTool::huggingFace: return packageJSON ? Names(kHuggingFacePackages) : Names(kHuggingFaceWords);
    }
    return {};
}

}  // namespace

std::optional<ProjectTool> projectTool(std::string_view raw) { return json::enumFromRaw<ProjectTool>(raw); }

// The spans point at constant arrays with static storage, so a caller may keep them.
std::span<const std::string_view> cacheFolders(ProjectTool tool) {
    switch (tool) {
        case ProjectTool::playwright: return kPlaywrightCaches;
        case ProjectTool::puppeteer: return kPuppeteerCaches;
        case ProjectTool::cypress: return kCypressCaches;
        case ProjectTool::huggingFace: return kHuggingFaceCaches;
    }
    return {};
}

std::string_view downloadedAgain(ProjectTool tool) {
    switch (tool) {
        case ProjectTool::cypress: return "app";
        case ProjectTool::huggingFace: return "models";
        case ProjectTool::playwright:
        case ProjectTool::puppeteer: return "browsers";
    }
    return "browsers";
}

bool isUsed(ProjectTool tool, std::string_view text, std::string_view fileName) {
    // Only the text is lower-cased, so every marker in the tables must be written in lower case or
    // it could never match.
    const std::string lower = lowercased(text);
    for (std::string_view marker : markers(tool, fileName == "package.json"))
        if (lower.find(marker) != std::string::npos) return true;
    return false;
}

}  // namespace dravik
