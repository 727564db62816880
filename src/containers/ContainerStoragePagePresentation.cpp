/*
 * Turns the current values of the container and machine models into one comparable value for the
 * page to draw, and carries the page's controls back to those models. Each presentation starts
 * from a fresh storage figure, picks the shown tile from its groups, then builds the tiles, pane,
 * notices and selection bar around that choice. Between calls, only the state and cache passed in
 * by the caller carry over. A control travels back as an action with an id or path, which is
 * matched against the models as they are by then. The observers close the circle by asking for a
 * new presentation.
 */
#include "containers/ContainerStoragePagePresentation.h"

#include <algorithm>
#include <cmath>

#include "containers/ContainerPageTexts.h"
#include "containers/ContainerStorageModel.h"
#include "core/DateStyles.h"
#include "core/LinuxWords.h"
#include "core/Saturating.h"
#include "core/TextRules.h"
#include "platform/ContainerEngineHomes.h"
#include "platform/Workspace.h"

namespace dravik {
namespace {

using Kind = ContainerPageAction::Kind;
using Availability = ContainerEngineAvailability;
namespace T = ContainerPageTexts;

// Empty means that the watch has no entry for this engine yet, which differs from notFound: the
// tile then says "Checking…" and the pane offers neither a hint nor a button that depends on the
// state.
std::optional<Availability> availabilityOf(const ContainerStorageModel& model, const ContainerEngine& engine) {
    const auto& all = model.engineWatch().availability().value();
    const auto it = all.find(engine.id());
    if (it == all.end()) return std::nullopt;
    return it->second;
}

// Depends on OrbStack being the first of allCases(). Reordering that list would hand the start and
// stop buttons to another engine.
bool isOrbStack(const ContainerEngine& engine) { return engine == ContainerEngine::allCases()[0]; }

// The code points of UTF-8 text, an invalid sequence counting as U+FFFD.
std::int64_t scalarSum(std::string_view text) {
    // Repaired first because the loop trusts every lead byte. A stray 0x80, for example, would
    // otherwise be taken for the start of a two-byte sequence.
    const std::string valid = repairedUTF8(text);
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < valid.size();) {
        const auto lead = static_cast<unsigned char>(valid[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For "é", bytes C3 A9, the lead gives 3, and the next step makes (3 << 6)
        // | 0x29 = 233, which is U+00E9.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < valid.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(valid[i + static_cast<std::size_t>(k)]) & 0x3F);
        sum = saturatingAdd(sum, code);
        i += static_cast<std::size_t>(length);
    }
    return sum;
}

// Converts hue, saturation and brightness, each from 0 to 1, to an opaque colour. The hue circle
// has six sectors, and f is the position within one. Hue 0.08 with 0.6 and 0.85 gives h = 0.48,
// sector 0, p = 0.34 and t = 0.5848, so the result is {0.85, 0.5848, 0.34}. The remainder by 6
// brings hue 1 back to sector 0; a negative hue is not handled.
Rgba fromHue(double hue, double saturation, double brightness) {
    const double h = hue * 6;
    const int sector = static_cast<int>(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    const double p = brightness * (1 - saturation);
    const double q = brightness * (1 - f * saturation);
    const double t = brightness * (1 - (1 - f) * saturation);
    switch (sector) {
        case 0: return {brightness, t, p, 1};
        case 1: return {q, brightness, p, 1};
        case 2: return {p, brightness, t, 1};
        case 3: return {p, q, brightness, 1};
        case 4: return {t, p, brightness, 1};
        default: return {brightness, p, q, 1};
    }
}

// An engine's own colour wins over the provider's, so a tile with both looks like its engine.
Rgba groupColor(const VirtualStorageGroup& group) {
    return group.engine ? engineColor(*group.engine) : providerColor(group.provider);
}

// Download caches are not counted as machines. Two machines and a cache, with a running count of
// 1, give "2 VMs · 1 running". A group holding only caches shows the first cache's state text
// instead of "0 VMs". An empty group gives no summary, so tileStatus() adds no separator.
std::optional<std::string> machineSummary(const VirtualStorageGroup& group) {
    if (group.machines.empty()) return std::nullopt;
    std::int64_t machines = 0;
    const VirtualMachineStorage* firstCache = nullptr;
    for (const auto& m : group.machines) {
        if (!m.isDownloadCache)
            ++machines;
        else if (!firstCache)
            firstCache = &m;
    }
    if (machines == 0 && firstCache) return oneLine(firstCache->state);
    std::string summary = std::to_string(machines) + " VM" + (machines == 1 ? "" : "s");
    if (const int running = group.runningMachineCount(); running >= 1)
        summary += " \u00b7 " + std::to_string(running) + " running";
    return summary;
}

// Tiles without an engine show the machine summary alone. The leftover test comes before
// availability because a leftover engine can also be reported as stopped, and "Not running" would
// hide that only its disk remains. Otherwise the summary follows the state, as in "Running · 1
// VM".
std::string tileStatus(const ContainerStorageModel& model, const VirtualStorageGroup& group) {
    const auto summary = machineSummary(group);
    if (!group.engine) return summary.value_or("");
    if (model.engineWatch().leftoverEngines()->count(group.engine->id())) return "Not installed \u00b7 disk left behind";
    const auto state = availabilityOf(model, *group.engine);
    const std::string word = !state                           ? "Checking\u2026"
                             : *state == Availability::running  ? "Running"
                             : *state == Availability::stopped  ? "Not running"
                             : *state == Availability::noAccess ? "No access"
                                                                : "Not installed";
    return summary ? word + " \u00b7 " + *summary : word;
}

// Tests in the same order as tileStatus(), so that the dot and the words agree; change them
// together. An empty state equals none of the enumerators and ends up tertiary, like notFound.
TXColor statusTint(const ContainerStorageModel& model, const VirtualStorageGroup& group) {
    if (!group.engine) return group.runningMachineCount() >= 1 ? TXColor::accent : TXColor::tertiary;
    if (model.engineWatch().leftoverEngines()->count(group.engine->id())) return TXColor::tertiary;
    const auto state = availabilityOf(model, *group.engine);
    if (state == Availability::running) return TXColor::accent;
    if (state == Availability::stopped || state == Availability::noAccess) return TXColor::review;
    return TXColor::tertiary;
}

ContainerGroupTilePresentation tile(const ContainerStorageModel& model, const VirtualStorageGroup& group,
                                    bool selected) {
    ContainerGroupTilePresentation t;
    t.id = group.id;
    t.symbol = group.engine ? engineSymbol(*group.engine) : "desktopcomputer";
    t.color = groupColor(group);
    t.name = oneLine(group.name);
    // Zero bytes counts as not measured, so the tile shows a dash and never a size of zero.
    const bool measured = group.bytes >= 1;
    t.size = measured ? T::size(group.bytes) : "\u2014";
    t.sizeColor = measured ? TXColor::text : TXColor::tertiary;
    // Another engine's tile already counts the storage this one reaches.
    const auto counter = group.engine && !measured ? model.engineWatch().sharesDataWith(*group.engine) : std::nullopt;
    // The same fact is worded twice: in lower case for the middle of the accessibility label, and
    // as a sentence for the tooltip.
    const std::string unmeasured = counter ? "counted with " + oneLine(counter->rawValue) : std::string("not measured");
    if (!measured) t.sizeHelp = counter ? "Counted with " + oneLine(counter->rawValue) + ": both reach the same storage."
                                        : std::string("Not measured");
    t.status = tileStatus(model, group);
    t.dotTint = statusTint(model, group);
    // Speaks words where the tile shows a dash, as in "Colima, not measured, Not running".
    t.accessibilityLabel = t.name + ", " + (measured ? t.size : unmeasured) + ", " + t.status;
    t.selected = selected;
    return t;
}

// The socket as the person would type it: inside the home folder with "~".
std::string shownSocket(const ContainerEngine& engine) {
    const std::string& location = engine.socketLocation;
    // The emptiness test must come first, since front() on an empty string is undefined. A
    // relative "run/docker.sock" becomes "~/run/docker.sock"; an absolute path stays as it is.
    return !location.empty() && location.front() == '/' ? location : "~/" + location;
}

// Gives the pane's hint for the selected engine, or nothing when another part of the pane already
// says enough. Without a hint, pane() shows the header only if hasEngineActions() is true.
std::optional<std::string> detailMessage(const ContainerStorageModel& model, const ContainerEngine& engine) {
    // During an operation or once there is an analysis, the pane's body shows progress or results,
    // so a hint to begin would be out of place.
    if (model.activity().status().value() || model.analysis().snapshot().value()) return std::nullopt;
    if (model.engineWatch().leftoverEngines()->count(engine.id())) {
        std::string text = engine.rawValue + " isn\u2019t installed anymore, but its disk image";
        const auto& disks = model.engineWatch().diskBytes().value();
        // Leftover engines are looked up by id but disk sizes by the engine itself. Without a
        // known size the sentence simply leaves out the parenthesis.
        if (const auto bytes = disks.find(engine); bytes != disks.end()) text += " (" + T::size(bytes->second) + ")";
        return text + " is still on this computer.";
    }
    const auto state = availabilityOf(model, engine);
    if (!state) return std::nullopt;
    switch (*state) {
        case Availability::running:
            // After a failed read the error notice explains what happened, and an invitation to
            // analyze would compete with it.
            if (model.activity().error().value()) return std::nullopt;
            return std::string("See what images, volumes and build cache take up.");
        case Availability::stopped:
            // Once OrbStack was started from here, asking the person to start an engine no longer
            // fits, even if the state still reads stopped.
            if (model.analysis().startedOrbStack().value()) return std::nullopt;
            return stoppedMessage(engine);
        case Availability::notFound:
            return std::string(
                "Dravik didn\u2019t find its app, socket or disk image. If it lives somewhere custom, add its folder.");
        case Availability::noAccess:
            return noAccessMessage(engine);
    }
    return std::nullopt;
}

// Builds the header's buttons in the order shown. Two ways of holding back are used: a button is
// left out when its action makes no sense in the present state, and disabled when the action only
// has to wait for the running operation.
std::vector<ContainerPageButton> engineButtons(const ContainerStorageModel& model, const ContainerEngine& engine) {
    std::vector<ContainerPageButton> buttons;
    const bool idle = !model.activity().status().value();
    const bool started = model.analysis().startedOrbStack().value();
    const bool analysed = model.analysis().snapshot().value().has_value();
    // Independent of availability and of the analysis, so OrbStack can be stopped both before and
    // after its storage was read.
    if (started && isOrbStack(engine)) buttons.push_back({"Stop OrbStack", {Kind::stopOrbStack, {}}, false, idle});
    const auto state = availabilityOf(model, engine);
    if (state == Availability::running) {
        // Left out after an error because the error notice offers the same action as "Try again";
        // two buttons would do one thing.
        if (!analysed && idle && !model.activity().error().value())
            buttons.push_back({"Analyze storage", {Kind::analyze, {}}, true, true});
    } else if (state == Availability::stopped && !analysed && !started) {
        // Comes before the start and open cases: what remains of an engine that was removed is a
        // disk to clear, not an application to launch.
        if (model.engineWatch().leftoverEngines()->count(engine.id())) {
            const auto& locations = model.engineWatch().diskLocations().value();
            const auto found = locations.find(engine);
            // Only the first known location can be revealed. An entry with an empty list is
            // treated like no entry, because front() needs an element.
            if (found != locations.end() && !found->second.empty())
                buttons.push_back({std::string(LinuxWords::showInFileManager), {Kind::showLeftover, found->second.front().path}, false, true});
            buttons.push_back({"Move to Trash\u2026", {Kind::reviewLeftover, {}}, true, idle});
        } else if (isOrbStack(engine)) {
            buttons.push_back({"Start OrbStack\u2026", {Kind::startOrbStack, {}}, true, idle});
        } else if (model.engineWatch().applicationURL()) {
            // An engine without an application gets no button here; stoppedMessage() then tells
            // the person how to start it.
            buttons.push_back({"Open " + engine.rawValue, {Kind::openEngine, {}}, true, idle});
        }
    }
    return buttons;
}

// Decides whether the header appears, without building the buttons. For a running engine the
// condition is the one that adds "Analyze storage", so change both together. For a stopped engine
// it is wider than engineButtons(): it holds whenever there is no analysis, so the header can
// carry the message alone, as for an engine with no application to open.
bool hasEngineActions(const ContainerStorageModel& model, const ContainerEngine& engine) {
    if (model.analysis().startedOrbStack().value() && isOrbStack(engine)) return true;
    const auto state = availabilityOf(model, engine);
    const bool analysed = model.analysis().snapshot().value().has_value();
    if (state == Availability::running)
        return !analysed && !model.activity().status().value() && !model.activity().error().value();
    return state == Availability::stopped && !analysed;
}

// Collects the selected engine's notices in a fixed order: failed read, failed action, then
// registries. The ids "error" and "issue" occur at most once each, while registry ids include the
// container id, so several can stand side by side.
std::vector<ContainerPageNotice> engineNotices(const ContainerStorageModel& model) {
    std::vector<ContainerPageNotice> notices;
    const bool idle = !model.activity().status().value();
    if (const auto& error = model.activity().error().value()) {
        ContainerPageNotice n{"error", "exclamationmark.triangle",
                              "Couldn\u2019t read " + model.engineWatch().engine()->rawValue,
                              *error + " Nothing was changed, and missing storage isn\u2019t counted as empty.",
                              TXColor::review, true, std::nullopt, std::nullopt};
        // While an operation runs the notice stays but loses its button, so a second read can't be
        // started from it.
        if (idle) {
            n.actionTitle = "Try again";
            n.action = ContainerPageAction{Kind::analyze, {}};
        }
        notices.push_back(std::move(n));
    }
    if (const auto& issue = model.activity().actionIssue().value()) {
        ContainerPageNotice n{"issue", "exclamationmark.circle", issue->title, issue->message, TXColor::review, true,
                              std::nullopt, std::nullopt};
        // The issue itself says which step to repeat: reviewing the cleanup again or reading the
        // storage again. For any other value the notice has no button.
        if (idle && issue->retry == ContainerActionIssue::Retry::review) {
            n.actionTitle = "Review again";
            n.action = ContainerPageAction{Kind::reviewCleanup, {}};
        } else if (idle && issue->retry == ContainerActionIssue::Retry::analyze) {
            n.actionTitle = "Analyze again";
            n.action = ContainerPageAction{Kind::analyze, {}};
        }
        notices.push_back(std::move(n));
    }
    const auto& snapshot = model.analysis().snapshot().value();
    // Compares engines because the notices are for the selected one; a snapshot of another engine
    // must not put its registries here.
    if (snapshot && snapshot->engine == model.engineWatch().engine().value())
        for (const auto& registry : snapshot->unrestoredRegistries) {
            const std::string name = oneLine(registry.name);
            // needsStart separates two leftovers of a cleanup: a registry that is still stopped,
            // and one whose automatic restart was turned off. Both buttons send the same action
            // with the container id, and perform() finds the registry again by that id.
            ContainerPageNotice n{"registry:" + registry.containerID, "pause.circle",
                                  registry.needsStart ? name + " is still stopped"
                                                      : name + " won\u2019t restart on its own",
                                  registry.needsStart ? "A cleanup stopped it and didn\u2019t finish."
                                                      : "An unfinished cleanup turned off its automatic restart.",
                                  TXColor::review, false, std::nullopt, std::nullopt};
            // Depends on work(), unlike the notices above, which go by status().
            if (!model.activity().work().value()) {
                n.actionTitle = registry.needsStart ? "Start" : "Restore";
                n.action = ContainerPageAction{Kind::restoreRegistry, registry.containerID};
            }
            notices.push_back(std::move(n));
        }
    return notices;
}

// Fills the engine part and the machine part independently. A tile may have either or both: an
// engine with machines shows its analysis and their list, while a tile without an engine gets only
// the list.
ContainerDetailPanePresentation pane(const ContainerStoragePageInputs& inputs, const ContainerStoragePageState& state,
                                     ContainerStoragePageCache& cache, const VirtualStorageGroup& group) {
    const ContainerStorageModel& model = *inputs.containers;
    const VirtualMachineStorageModel& machines = model.virtualMachines();
    ContainerDetailPanePresentation p;
    p.groupID = group.id;
    // Snapshot, status and errors are the model's values for its selected engine, so a tile of any
    // other engine must not show them.
    p.enginePane = group.engine && *group.engine == model.engineWatch().engine().value();
    const auto& snapshot = model.analysis().snapshot().value();
    if (p.enginePane) {
        const ContainerEngine& engine = *group.engine;
        p.message = detailMessage(model, engine);
        p.showsHeader = p.message || hasEngineActions(model, engine);
        if (p.showsHeader) p.buttons = engineButtons(model, engine);
        p.notices = engineNotices(model);
        const auto& status = model.activity().status().value();
        // Three outcomes: with neither snapshot nor status the body stays empty, with only a
        // status it shows progress, and with a snapshot it shows the analysis. A running operation
        // dims that analysis instead of removing it, so the page keeps its content while the
        // storage is read again.
        if (!snapshot) {
            if (status) {
                p.body = ContainerDetailPanePresentation::Body::progress;
                p.progress = status;
            }
        } else {
            p.body = ContainerDetailPanePresentation::Body::analysis;
            // This is the overload for an analysis, not the page's own. It receives the cached
            // index by reference, so what it leaves there is available to the next presentation.
            p.analysis = present(*snapshot, group.bytes, ContainerAnalysisModelValues::read(model), state.analysis,
                                 cache.analysis);
            p.dimmed = status.has_value();
            p.progress = status;
        }
        // Work alone is not enough: the line goes with the progress display and needs a status to
        // stand beside.
        if (p.progress && model.activity().work().value() == ContainerStorageModel::Work::cleaning)
            p.cleaningLine = ContainerDetailPanePresentation::kKeepOpen;
    }
    if (!group.machines.empty()) {
        // A lone machine that is the whole tile does not repeat its size.
        const bool totalShown = p.enginePane && group.machines.size() == 1 && snapshot &&
                                group.machines.front().allocatedBytes == group.bytes;
        p.machines = group.machines;
        // For example, a single machine of 8 GB in an analysed engine tile of 8 GB leaves out the
        // total. With a second machine, a differing size or no snapshot, the total is shown.
        p.machineList = VirtualMachineListPresentation::make(group.machines, machines.changes().value(),
                                                             machines.working().value(),
                                                             model.activity().status().value().has_value(), !totalShown,
                                                             group.engine.has_value(), inputs.home);
    }
    return p;
}

}  // namespace

// First finds how many cells fit in a row, then how many rows that takes, then spreads the cells.
// At width 800, (800 + 12) / 202 gives 4; five cells need 2 rows, and (5 + 1) / 2 gives 3 columns,
// so the rows hold 3 and 2 instead of 4 and 1.
ContainerGridShape ContainerGridShape::of(double contentWidth, int cells) {
    ContainerGridShape g;
    const int n = std::max(cells, 1);
    // One spacing is added because the last cell in a row has none after it. A width of zero or
    // less, as before the page has been laid out, puts all cells in one row.
    g.fit = contentWidth > 0 ? static_cast<int>(std::floor((contentWidth + kSpacing) / kCell)) : n;
    // A width below one cell gives 0, which would make the next division fail.
    g.fit = std::max(g.fit, 1);
    g.rows = (n + g.fit - 1) / g.fit;
    g.columns = std::max(1, (n + g.rows - 1) / g.rows);
    return g;
}

// Looks the group up by id at each call. A stored pointer would still refer to the old vector
// after the presentation was copied. The result points into `groups` and is valid only as long as
// that vector is unchanged.
const VirtualStorageGroup* ContainerStoragePagePresentation::shownGroup() const {
    for (const auto& group : groups)
        if (shownGroupID && group.id == *shownGroupID) return &group;
    return nullptr;
}

// Goes from the most specific advice to the most general: OrbStack, which can be started from the
// page, then an engine with an application, then one with a known start command, then plain words.
// Only the last two ask for a refresh.
std::string stoppedMessage(const ContainerEngine& engine) {
    if (isOrbStack(engine)) return "Start OrbStack to see what can be cleared. Dravik stops it again afterwards.";
    if (engine.applicationBundleID())
        return "Open " + engine.rawValue + " to see what can be cleared. This page updates on its own.";
    if (const auto command = containerEngineStartCommand(engine.rawValue, engine.socketLocation))
        return "Start it in Terminal with " + *command + ", then refresh.";
    return "Start " + engine.rawValue + ", then refresh to see what can be cleared.";
}

std::string noAccessMessage(const ContainerEngine& engine) {
    return engine.rawValue + " is running, but Dravik may not open its socket, " + shownSocket(engine) +
           ". Add yourself to the group that owns it (for Docker: sudo usermod -aG docker $USER), sign out and in "
           "again, then refresh.";
}

// Matches the exact name, so another spelling falls through to the general symbol. engineColor()
// tests the same four names; extend both together.
std::string engineSymbol(const ContainerEngine& engine) {
    if (engine.rawValue == "OrbStack") return "circle.hexagongrid.fill";
    if (engine.rawValue == "Docker Desktop") return "shippingbox.fill";
    if (engine.rawValue == "Colima") return "terminal.fill";
    if (engine.rawValue == "Rancher Desktop") return "server.rack";
    return "point.3.connected.trianglepath.dotted";
}

Rgba engineColor(const ContainerEngine& engine) {
    if (engine.rawValue == "OrbStack") return {0.55, 0.42, 0.95, 1};
    if (engine.rawValue == "Docker Desktop") return {0.18, 0.55, 0.96, 1};
    if (engine.rawValue == "Colima") return {0.20, 0.72, 0.58, 1};
    if (engine.rawValue == "Rancher Desktop") return {0.95, 0.55, 0.22, 1};
    // One name always gets the same colour.
    static constexpr double kHues[] = {0.08, 0.92, 0.5, 0.14};
    // Takes the remainder of the name's code point sum to choose one of four hues. "abc" sums to
    // 97 + 98 + 99 = 294, the remainder is 2, and hue 0.5 gives {0.34, 0.85, 0.85}. Names with the
    // same letters in another order share a colour. The divisor must match the number of hues.
    return fromHue(kHues[saturatingMagnitude(scalarSum(engine.rawValue)) % 4], 0.6, 0.85);
}

// An empty provider equals none of the enumerators, so it gets the grey at the end, as does a
// provider not listed.
Rgba providerColor(std::optional<VirtualMachineProvider> provider) {
    using P = VirtualMachineProvider;
    if (provider == P::lima) return {0.93, 0.42, 0.56, 1};
    if (provider == P::podman) return {0.45, 0.40, 0.85, 1};
    if (provider == P::virtualBox) return {0.25, 0.45, 0.80, 1};
    if (provider == P::parallels) return {0.90, 0.30, 0.30, 1};
    if (provider == P::utm) return {0.25, 0.70, 0.80, 1};
    if (provider == P::vmware) return {0.50, 0.60, 0.70, 1};
    if (provider == P::libvirt) return {0.85, 0.45, 0.20, 1};
    if (provider == P::gnomeBoxes) return {0.40, 0.62, 0.30, 1};
    return {0.55, 0.58, 0.62, 1};
}

// The person's choice comes first, then the selected engine's tile, then the first tile. A chosen
// id that is no longer among the groups is passed over but not cleared, so that tile is shown
// again if it returns. The pointer refers into `groups`; null means there are no tiles.
const VirtualStorageGroup* shownGroup(const std::vector<VirtualStorageGroup>& groups,
                                      const std::optional<std::string>& selectedGroupID,
                                      const ContainerEngine& selectedEngine) {
    if (groups.empty()) return nullptr;
    if (selectedGroupID)
        for (const auto& group : groups)
            if (group.id == *selectedGroupID) return &group;
    for (const auto& group : groups)
        if (group.engine && *group.engine == selectedEngine) return &group;
    return &groups.front();
}

// Any new model value that present() reads needs an entry here, or the page will keep showing the
// old one until something else changes. The callbacks ignore the published value, since the page
// is presented anew as a whole.
std::vector<Observation> observeContainerPage(const ContainerStorageModel& model, const std::function<void()>& changed) {
    std::vector<Observation> all;
    // Generic because the observables carry different types. Each callback holds its own copy of
    // `changed`, so the caller's function need not outlive this call.
    auto add = [&](const auto& observable) {
        all.push_back(observable.observe([changed](const auto&) { changed(); }));
    };
    add(model.engineWatch().engines());
    add(model.engineWatch().engine());
    add(model.analysis().snapshot());
    add(model.engineWatch().diskBytes());
    add(model.engineWatch().diskLocations());
    add(model.analysis().selectedRepositories());
    add(model.analysis().includeUnusedImages());
    add(model.analysis().includeBuildCache());
    add(model.analysis().returnEmptySpace());
    add(model.analysis().selectedVolumes());
    add(model.activity().plan());
    add(model.activity().status());
    add(model.activity().work());
    add(model.activity().error());
    add(model.activity().actionIssue());
    add(model.analysis().startedOrbStack());
    add(model.pastCleanups().receipts());
    add(model.engineWatch().availability());
    add(model.leftovers().leftoverPlan());
    add(model.leftovers().leftoverOutcome());
    add(model.engineWatch().leftoverEngines());
    add(model.engineWatch().localData());
    // The only subscription to the machine model: its changes, errors, scan, receipts and working
    // flag reach the page through this one.
    add(model.virtualMachines().updates());
    return all;
}

// Reads the models without changing them; only the cache is written. The shown group must be known
// before the tiles, the pane and the selection bar, which all depend on it.
ContainerStoragePagePresentation present(const ContainerStoragePageInputs& inputs,
                                         const ContainerStoragePageState& state, ContainerStoragePageCache& cache) {
    const ContainerStorageModel& model = *inputs.containers;
    const VirtualMachineStorageModel& machines = model.virtualMachines();
    ContainerStoragePagePresentation p;
    ContainerStorageFigure figure = ContainerStorageFigure::of(model);
    // Only the groups are moved out; the figure's byte total is still needed for the subtitle.
    p.groups = std::move(figure.groups);
    // Points into p.groups, so that vector must not grow or be reassigned from here on. Only the
    // id is kept in the result.
    const VirtualStorageGroup* shown = shownGroup(p.groups, state.selectedGroupID, model.engineWatch().engine().value());
    if (shown) p.shownGroupID = shown->id;
    p.operationRunning = model.activity().status().value() || machines.working().value();

    if (figure.bytes >= 1) p.subtitle = T::size(figure.bytes) + " on this computer";
    // When both are busy the engine's update is named, since refreshing is tested first.
    if (machines.working().value() || model.activity().isRefreshing())
        p.spinnerHelp = model.activity().isRefreshing() ? "Updating " + model.engineWatch().engine()->rawValue
                                                        : "Measuring virtual machines";
    // operationRunning already covers the status text and the machine model; work() is asked as
    // well, so a check can't begin during work that has no status text.
    p.checkAgainEnabled = !machines.working().value() && !p.operationRunning && !model.activity().work().value();
    const auto& snapshot = model.analysis().snapshot().value();
    p.checkAgainHelp = snapshot ? "Check again \u00b7 last checked " + DateStyles::shortTime(snapshot->date)
                                : std::string("Check again");

    for (const auto& group : p.groups) p.tiles.push_back(tile(model, group, shown && group.id == shown->id));
    p.addTile.enabled = !machines.working().value() && !model.activity().locksEngine();
    // One more cell than there are groups, for the tile that adds a folder.
    p.grid = ContainerGridShape::of(state.analysis.contentWidth, static_cast<int>(p.groups.size()) + 1);

    if (const auto& outcome = model.leftovers().leftoverOutcome().value())
        p.movedToTrash = ContainerPageNotice{"movedToTrash", "trash", "Moved to Trash", *outcome,
                                             TXColor::accentDeep, false, std::string("Done"),
                                             ContainerPageAction{Kind::dismissOutcome, {}}};
    if (const auto& error = machines.error().value()) p.scanNotes.push_back(oneLine(*error));
    if (const auto& scan = machines.scan().value())
        for (const auto& issue : scan->issues) p.scanNotes.push_back(oneLine(issue));

    if (shown) p.pane = pane(inputs, state, cache, *shown);
    // The selection belongs to the selected engine's analysis. On another tile the bar disappears,
    // but the selection stays in the model and the bar returns with the engine's tile.
    if (snapshot && shown && shown->engine && *shown->engine == model.engineWatch().engine().value() &&
        model.analysis().selectedCount() > 0) {
        ContainerSelectionBarPresentation bar;
        bar.text = std::to_string(model.analysis().selectedCount()) + " selected";
        // Below 1000 bytes the estimate is left out: 999 gives "3 selected", while 1000 adds
        // "about" and the size.
        if (const std::int64_t estimate = model.analysis().selectedEstimate(); estimate >= 1000)
            bar.text += " \u00b7 about " + T::size(estimate);
        bar.buttonEnabled = !model.activity().work().value();
        p.selectionBar = std::move(bar);
    }
    p.pastCleanups = PastCleanupsPresentation::make(model.pastCleanups().receipts().value(), machines.receipts().value(),
                                                    model.activity().status().value().has_value());
    return p;
}

// Runs an action against the models as they are now, which may have changed since the control was
// drawn. Actions that need a dialog or the page's own check touch no model here and only return an
// effect; the others return none.
ContainerPageEffect perform(const ContainerPageAction& action, ContainerStorageModel& model,
                            ContainerStoragePageState& state, Workspace& workspace) {
    switch (action.kind) {
        case Kind::chooseTile: {
            // The groups are computed anew because the action carries only an id. If that tile has
            // gone in the meantime, the click does nothing.
            const auto groups = ContainerStorageFigure::of(model).groups;
            const auto group = std::find_if(groups.begin(), groups.end(),
                                            [&](const VirtualStorageGroup& g) { return g.id == action.target; });
            if (group == groups.end()) return ContainerPageEffect::none;
            // Another engine is refused while a cleanup runs or OrbStack was started here.
            if (group->engine && !model.analysis().select(*group->engine)) return ContainerPageEffect::none;
            // Stored only after the engine was accepted, so a refusal leaves both the tile and the
            // engine as they were. A tile without an engine skips that step and leaves the
            // selected engine alone.
            state.selectedGroupID = group->id;
            return ContainerPageEffect::none;
        }
        case Kind::addFolder: model.virtualMachines().addFolder(); break;
        case Kind::checkAgain: return ContainerPageEffect::checkAgain;
        case Kind::analyze: model.analysis().read(false); break;
        case Kind::stopOrbStack: model.analysis().stopOrbStack(); break;
        case Kind::startOrbStack: return ContainerPageEffect::confirmOrbStackStart;
        case Kind::openEngine: model.engineWatch().openEngineApplication(); break;
        // The target is the disk image path that engineButtons() put into the button.
        case Kind::showLeftover: workspace.reveal({action.target}); break;
        case Kind::reviewLeftover: model.leftovers().reviewLeftover(model.engineWatch().engine().value()); break;
        case Kind::reviewCleanup: model.cleanupJob().review(); break;
        case Kind::restoreRegistry: {
            const auto& snapshot = model.analysis().snapshot().value();
            // Without a snapshot there is no registry to match, so a late click on an old notice
            // has no effect. The same holds for an id that the current snapshot no longer lists.
            if (!snapshot) break;
            for (const auto& registry : snapshot->unrestoredRegistries)
                if (registry.containerID == action.target) {
                    model.cleanupJob().restoreRegistry(registry);
                    // Leaves only the loop; the break after it ends the case.
                    break;
                }
            break;
        }
        case Kind::dismissOutcome: model.leftovers().dismissLeftoverOutcome(); break;
    }
    return ContainerPageEffect::none;
}

}  // namespace dravik
