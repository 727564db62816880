// The nine tools: what "tools/list" says of them, and running one by name.

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "agent/AgentArguments.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentQueries.h"
#include "agent/AgentToolError.h"
#include "core/Saturating.h"
#include "core/ScanCategory.h"

namespace dravik {
namespace {

using namespace AgentArguments;

// Used both in the published schema of measure_paths and in the checks in call, so what is
// advertised and what is accepted change together.
constexpr int kMeasureLimit = 200;

// Builds a new object on each call, since tool() adds a title to the hints it is given. These are
// the standard MCP annotations: they describe a tool to the client and enforce nothing here.
Json readOnlyHints() {
    return {{"readOnlyHint", true}, {"destructiveHint", false}, {"idempotentHint", true}, {"openWorldHint", false}};
}

// Assembles one entry in the shape "tools/list" expects. required is a vector and not Json so that
// an empty {} becomes an empty array, where an empty Json would be null; for the same reason a
// tool without parameters passes Json::object(). With additionalProperties false, the schema tells
// clients that argument names outside properties aren't accepted.
Json tool(const char* name, const char* title, const std::string& description, Json properties,
          std::vector<std::string> required, Json hints) {
    hints["title"] = title;
    return {{"name", name},
            {"title", title},
            {"description", description},
            {"inputSchema",
             {{"type", "object"},
              {"properties", std::move(properties)},
              {"required", std::move(required)},
              {"additionalProperties", false}}},
            {"annotations", std::move(hints)}};
}

Json text(const char* description) { return {{"type", "string"}, {"description", description}}; }

// Schema for a "limit" argument. It only informs the client: call reads the argument with a range
// and fallback of its own, so the numbers given here and there must be changed together, such as
// 100 and 20 for largest_items.
Json limit(int upper, int fallback) {
    return {{"type", "integer"}, {"minimum", 1}, {"maximum", upper}, {"default", fallback}};
}

Json stringArray(const char* description) {
    // The double braces around the items schema matter: {{"type", "string"}} becomes an object
    // with one key, while single braces would make an array of two strings.
    return {{"type", "array"}, {"items", {{"type", "string"}}}, {"maxItems", kMeasureLimit}, {"description", description}};
}

// The raw names of the scan categories, in their declared order.
Json scanCategoryNames() {
    Json names = Json::array();
    for (const auto& [category, name] : json::EnumTraits<ScanCategory>::cases) names.push_back(name);
    return names;
}

// Looks at the first character only. "/Users/me" and "~/Library" pass, "Repos/app" and an empty
// string don't. A leading ~ is let through as it is, without being expanded here.
bool looksAbsolute(const std::string& path) { return path.starts_with('/') || path.starts_with('~'); }

}  // namespace

// The list call checks a name against, so a tool described in toolDefinitions but absent here is
// refused as unknown. The size is part of the type: a tenth name without raising it fails to
// compile, but raising it without adding a name compiles and leaves an empty name at the end. The
// array is static, so the returned reference stays valid.
const std::array<std::string_view, 9>& AgentMCPServer::toolNames() {
    static constexpr std::array<std::string_view, 9> names{
        "disk_status",      "largest_items",   "storage_changes", "measure_paths",  "cleanup_suggestions",
        "cleanup_receipts", "propose_cleanup", "cleanup_status",  "restore_cleanup"};
    return names;
}

// Describes the tools in the order of toolNames, though nothing ties the two together, so a new
// tool has to be added to both and to call. The descriptions are what an agent goes by when it
// picks a tool, and they name other tools and reply keys such as used_by and receipt_id; renaming
// one of those means changing the text here as well.
Json AgentMCPServer::toolDefinitions() {
    // Taken from the constant, so the number in the propose_cleanup text follows it when it
    // changes.
    const std::string proposeLimit = std::to_string(kMaxProposed);
    Json tools = Json::array();
    tools.push_back(tool("disk_status", "Disk status",
                         "Connected disks with free space now, what Dravik's cleanups still hold in the Trash and the "
                         "free space after emptying it, a forecast of when each runs low (Disk Runway), drive health "
                         "and how fresh Dravik's data is. Start here.",
                         Json::object(), {}, readOnlyHints()));
    tools.push_back(tool("largest_items", "Largest items",
                         "What takes space inside a folder, largest first, from Dravik's saved storage map. Much "
                         "faster than du. Defaults to the startup disk's top level.",
                         {{"path", text("Absolute folder path, e.g. /Users/me/Library. Defaults to /.")},
                          {"limit", limit(100, 20)}},
                         {}, readOnlyHints()));
    tools.push_back(tool(
        "storage_changes", "Storage changes",
        "What grew or shrank since a point in time: used space, storage areas and the folders behind the change, "
        "from Dravik's storage history. Pass path to see what grew inside one folder, a few levels deep; for a Cargo "
        "target folder it also splits the builds in use from old copies.",
        {{"since", text("24h, 7d, 2w, 3m, or a date such as 2026-11-01. Defaults to 7d.")},
         {"volume", text("Disk name from disk_status. Defaults to the startup disk.")},
         {"path", text("Absolute folder path to look inside, e.g. /Users/me/Repos/app/target.")},
         {"limit", limit(100, 20)}},
        {}, readOnlyHints()));
    // Built apart from the others because limit() sets no description, and this one needs it: the
    // tool also caps how many paths it takes, and the two could be confused.
    Json measureLimit = limit(kMeasureLimit, 50);
    measureLimit["description"] = "How many items to list, largest first.";
    tools.push_back(tool("measure_paths", "Measure paths",
                         "Size on disk of up to " + std::to_string(kMeasureLimit) +
                             " paths, or of what a pattern matches (e.g. /Users/me/Repos/*/target/debug/incremental), "
                             "counting each hard-linked file once in the total. Reads only. Patterns are for "
                             "measuring; propose_cleanup takes exact paths or suggestion ids.",
                         {{"paths", stringArray("Absolute paths.")},
                          {"pattern", text("An absolute glob pattern with *, ? and {a,b}.")},
                          {"limit", std::move(measureLimit)}},
                         {}, readOnlyHints()));
    // The category names come from the enum table that AgentQueries::cleanupSuggestions also
    // parses with, so each advertised name is one it accepts. The safety words are written out by
    // hand here and compared as plain strings there, so a change to them has to be made in both
    // places.
    tools.push_back(tool(
        "cleanup_suggestions", "Cleanup suggestions",
        "Items Dravik found that can go to Trash: caches, logs, old installers, app leftovers, developer build files "
        "(including just the old copies inside a Cargo target folder, old Gradle versions and Rust toolchains) and "
        "large personal files. Each has an id for propose_cleanup, a safety label (safe or review) and what removing "
        "it means. A cache a project used in the last 30 days is review, with the project in used_by.",
        {{"volume", text("Disk name from disk_status. Defaults to the startup disk.")},
         {"category",
          {{"type", "string"},
           {"enum", scanCategoryNames()}}},
         {"safety", {{"type", "string"}, {"enum", Json::array({"safe", "review", "all"})}, {"default", "all"}}},
         {"min_size_mb", {{"type", "number"}, {"minimum", 0}}},
         {"goal_gb",
          {{"type", "number"},
           {"minimum", 0},
           {"description", "Pick just enough items to free this much, safe ones first."}}},
         {"limit", limit(200, 40)},
         {"refresh",
          {{"type", "boolean"},
           {"default", false},
           {"description", "Ask Dravik to scan again first (opens it in the background; reads only)."}}}},
        {}, readOnlyHints()));
    tools.push_back(tool("cleanup_receipts", "Cleanup receipts",
                         "Recent cleanups: what moved to Trash, when, and what can still be restored.",
                         {{"limit", limit(50, 10)}}, {}, readOnlyHints()));
    // Only reason is required, because suggestions, paths and free_up_gb are alternatives that can
    // also be combined, which the required list can't express; the description has to explain it.
    // This is the one tool marked as not idempotent, as a second identical call asks for another
    // review. It isn't marked destructive, since approved items go to the Trash.
    tools.push_back(tool(
        "propose_cleanup", "Propose cleanup",
        "Open a cleanup review in Dravik. Name what to clean by suggestion id from cleanup_suggestions (such as a "
        "build folder's old copies) or by exact path, at most " +
            proposeLimit +
            " in all, all on one disk, or give free_up_gb and Dravik picks Safe items to reach it, as its Make Room "
            "does. Nothing moves until the person approves it there; approved items go to the Trash and can be "
            "restored, and take space until the Trash is emptied. If another review is open, this one is queued (up "
            "to 5 per agent) and opens by itself when it's its turn. Returns a proposal_id to follow with "
            "cleanup_status.",
        {{"suggestions",
          stringArray("Suggestion ids from cleanup_suggestions, e.g. old-build-copies:/Users/me/Repos/app/target.")},
         {"paths", stringArray("Exact absolute paths of files or folders. No patterns.")},
         {"reason",
          {{"type", "string"},
           {"minLength", 3},
           {"maxLength", 300},
           {"description", "Shown to the person in the review, e.g. 'Free 20 GB so the Xcode build can finish'."}}},
         {"free_up_gb",
          {{"type", "integer"},
           {"minimum", 1},
           {"maximum", 250},
           {"description",
            "Gigabytes to free on the disk Dravik shows. Dravik adds Safe items, fewest first, on top of any you "
            "name; Review items are left to the person."}}},
         {"free_space_now",
          {{"type", "boolean"},
           {"default", false},
           {"description",
            "Ask the person to delete these for good right after they move, so the space comes back at once. The "
            "review shows your request with the option off; only the person can turn it on."}}}},
        {"reason"},
        {{"readOnlyHint", false}, {"destructiveHint", false}, {"idempotentHint", false}, {"openWorldHint", false}}));
    // The states named in this text are words the agent will meet in the "state" key of a
    // proposal, so a new or renamed state should be reflected here.
    tools.push_back(tool(
        "cleanup_status", "Cleanup status",
        "Where a proposed cleanup stands: queued (with its place and the review ahead), scanning, awaiting_review, "
        "moving, completed (with what moved, its receipt_id and free space now and after emptying the Trash), "
        "declined, rejected, failed, expired (Dravik quit before the review) or interrupted (Dravik stopped while "
        "moving; check cleanup_receipts). Pass wait_seconds to wait for the next change instead of polling.",
        {{"proposal_id", {{"type", "string"}}},
         {"wait_seconds",
          {{"type", "integer"},
           {"minimum", 0},
           {"maximum", 120},
           {"default", 0},
           {"description", "Wait up to this long, returning as soon as the proposal changes."}}}},
        {"proposal_id"}, readOnlyHints()));
    // Not read-only, since it moves files, but marked idempotent, unlike propose_cleanup: by these
    // hints, repeating the call with the same arguments has no further effect. The path is
    // optional and narrows the restore to one item.
    tools.push_back(tool("restore_cleanup", "Restore cleanup",
                         "Put items from a cleanup back where they were, from the Trash. Restores the whole cleanup, "
                         "or one item when path is given. Items the person deleted for good can't be restored.",
                         {{"receipt_id", text("From cleanup_receipts or cleanup_status.")},
                          {"path", text("Original path of one item to restore.")}},
                         {"receipt_id"},
                         {{"readOnlyHint", false},
                          {"destructiveHint", false},
                          {"idempotentHint", true},
                          {"openWorldHint", false}}));
    return tools;
}

// Runs one tool. An unknown name is refused first, with its own exception type, and then the
// access setting is checked, so no tool is reached while agents are turned off. The setting is
// asked for on each call and not remembered, so a change applies from the next call on.
Json AgentMCPServer::call(const std::string& name, const Json& arguments) {
    const auto& names = toolNames();
    if (std::find(names.begin(), names.end(), name) == names.end()) throw UnknownTool(name);
    if (!m_link.mailbox.agentsAllowed())
        throw AgentToolError(
            "Agent access is off in Dravik. The person can turn it back on in Dravik Settings > Agents.");

    // Only whether the app is running is passed on, not which instance was found.
    if (name == "disk_status") return AgentQueries::diskStatus(m_source, m_link.runningApp().has_value());
    if (name == "largest_items") {
        const auto path = optionalString("path", arguments);
        // Range and fallback repeat the schema's limit(100, 20). An argument left out gives 20.
        const int count = optionalInteger("limit", arguments, 1, 100).value_or(20);
        return AgentQueries::largestItems(m_source, path, count);
    }
    if (name == "storage_changes") {
        const auto since = optionalString("since", arguments);
        const auto volume = optionalString("volume", arguments);
        const auto path = optionalString("path", arguments);
        const int count = optionalInteger("limit", arguments, 1, 100).value_or(20);
        return AgentQueries::storageChanges(m_source, since, volume, path, count);
    }
    if (name == "measure_paths") {
        // Leaving paths out counts the same as giving an empty array, so the next check has one
        // case to test. Either paths or a pattern is enough, and both together are accepted.
        const auto paths = optionalStringArray("paths", arguments, kMeasureLimit).value_or(std::vector<std::string>{});
        const auto pattern = optionalString("pattern", arguments);
        if (paths.empty() && !pattern) throw AgentToolError("Give paths, a pattern, or both.");
        // The first path that isn't absolute fails the whole call before anything is measured. The
        // pattern isn't checked here and goes to the query as given.
        for (const auto& path : paths)
            if (!looksAbsolute(path)) throw AgentToolError("Every path must be an absolute path.");
        const int count = optionalInteger("limit", arguments, 1, kMeasureLimit).value_or(50);
        return AgentQueries::measurePaths(paths, pattern, count, 60);
    }
    if (name == "cleanup_suggestions") return cleanupSuggestions(arguments);
    if (name == "cleanup_receipts")
        return AgentQueries::cleanupReceipts(m_source, optionalInteger("limit", arguments, 1, 50).value_or(10));
    if (name == "propose_cleanup") return proposeCleanup(arguments);
    if (name == "cleanup_status") return cleanupStatus(arguments);
    // Reached by elimination: toolNames has let the name through and no branch above took it,
    // which leaves restore_cleanup. A new tool needs its own branch above this line, or calling it
    // would start a restore.
    return restoreCleanup(arguments);
}

// Turns the tool's arguments into a SuggestionFilter, converting units to bytes on the way.
// Category and safety words are passed on as plain text and judged later by the query, which
// throws on unknown ones. The fallbacks, "all", 40 and false, match the defaults in the schema.
Json AgentMCPServer::cleanupSuggestions(const Json& arguments) {
    AgentQueries::SuggestionFilter filter;
    filter.volumeName = optionalString("volume", arguments);
    filter.category = optionalString("category", arguments);
    filter.safety = optionalString("safety", arguments).value_or("all");
    const auto minimumMegabytes = optionalNumber("min_size_mb", arguments);
    const auto goalGigabytes = optionalNumber("goal_gb", arguments);
    filter.limit = optionalInteger("limit", arguments, 1, 200).value_or(40);
    const bool refresh = optionalBool("refresh", arguments).value_or(false);
    // Held at the 64-bit limit: a huge figure is a filter that lets nothing through.
    filter.minimumBytes = saturatingTruncate(std::trunc(minimumMegabytes.value_or(0)) * 1e6);
    // Decimal units, and the fraction counts: 1.5 becomes 1,500,000,000 bytes. The minimum size
    // above is cut to whole megabytes first, so 1.9 becomes 1,000,000 bytes. Without goal_gb the
    // field stays unset, which differs from a goal of 0: unset lists everything that matches, 0
    // picks nothing.
    if (goalGigabytes) filter.goalBytes = saturatingTruncate(*goalGigabytes * 1e9);

    // Has to come before the query, which loads the saved scan afresh and so can pick up one that
    // has just finished. The query compares the stored value with the id of the scan it loaded: a
    // different id is reported as a fresh scan, the same id as one still running.
    if (refresh) filter.refreshedFrom = refreshCleanupScan(filter.volumeName);
    return AgentQueries::cleanupSuggestions(m_source, filter);
}

}  // namespace dravik
