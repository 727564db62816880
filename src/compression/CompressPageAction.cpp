/*
 * Turns a pressed control into calls on the compression model, the host, the workspace or the
 * page's own state. One switch in perform() holds the cases; the page keeps just the expanded
 * kinds and the folder waiting for confirmation, and the rest is the model's. Compressing takes
 * two steps, a review and then its confirmation, and so does uncompressing: askUncompress stores a
 * target that confirmUncompress takes. Reveals go through a helper that first replaces paths that
 * are gone.
 */
#include "compression/CompressPageAction.h"

#include <algorithm>

#include "compression/CompressPort.h"
#include "compression/CompressionModel.h"
#include "core/json/EnumTraits.h"
#include "platform/FileSystem.h"
#include "platform/Workspace.h"

namespace dravik {
namespace {

// What a reveal shows: each path that still exists, else the nearest folder
// above it that does, so the file manager opens where the item was instead
// of failing on a name that is gone. Each once, in the paths' order.
std::vector<std::string> compressRevealTargets(const std::vector<std::string>& paths) {
    // Works on a copy of each path and cuts one component at a time: with /a/b/c and /a/b both
    // gone, it yields /a. A path without a slash, or with just the leading one, falls back to /,
    // which also ends the loop.
    std::vector<std::string> out;
    for (std::string path : paths) {
        while (!path.empty() && path != "/" && !pathExistsNoFollow(path)) {
            const auto slash = path.find_last_of('/');
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        }
        // Only a path that was empty to begin with gets here empty, as the loop ends at /.
        if (path.empty()) continue;
        // Two missing items can share the same surviving folder, so duplicates are checked after
        // the walk up.
        if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(std::move(path));
    }
    return out;
}

void compressReveal(Workspace& workspace, const std::vector<std::string>& paths) {
    auto targets = compressRevealTargets(paths);
    if (!targets.empty()) workspace.reveal(targets);
}

}  // namespace

CompressionFolder uncompressFolder(const CompressionReceipt::Folder& folder) {
    CompressionFolder out;
    out.path = folder.path;
    out.name = folder.name;
    out.kind = json::enumFromRaw<CompressionLocationKind>(folder.kind).value_or(CompressionLocationKind::toolchains);
    return out;
}

void perform(const CompressPageAction& action, CompressionModel& model, CompressPort& host, Workspace& workspace,
             CompressPageState& state) {
    using Kind = CompressPageActionKind;
    switch (action.kind) {
        case Kind::none: break;
        case Kind::estimate:
            state.expandedKinds.clear();
            model.start(host.excludedPaths());
            break;
        case Kind::stop: model.stop(); break;
        case Kind::useStartupDisk: host.selectStartupVolume(); break;
        case Kind::reviewAll: model.reviewCompression(model.compressible()); break;
        case Kind::reviewKind: {
            // The list is taken from the model at the time of the click, so it can differ from the
            // count the button showed.
            auto items = model.compressible();
            std::erase_if(items, [&](const CompressionEstimateItem& item) {
                return item.folder.kind != action.locationKind;
            });
            model.reviewCompression(items);
            break;
        }
        case Kind::reviewItem: {
            const auto& estimate = model.estimate().value();
            if (!estimate) break;
            const auto& items = estimate->items;
            const auto it = std::find_if(items.begin(), items.end(),
                                         [&](const CompressionEstimateItem& item) { return item.folder.path == action.subject; });
            if (it != items.end()) model.reviewCompression({*it});
            break;
        }
        case Kind::toggleKind:
            // erase() returns 0 when the kind was not expanded, and only then is it inserted.
            if (!state.expandedKinds.erase(action.locationKind)) state.expandedKinds.insert(action.locationKind);
            break;
        case Kind::reveal: compressReveal(workspace, {action.subject}); break;
        case Kind::askUncompress: {
            // Only while the button is usable: nothing runs and the folder is still recorded.
            if (!model.available() || model.phase().value() != CompressionPhase::idle) break;
            const auto& folders = model.compressedFolders().value();
            // Stores a copy of the record, so the confirmation keeps its name and sizes even if
            // the model's map changes meanwhile.
            if (const auto it = folders.find(action.subject); it != folders.end()) state.uncompressTarget = it->second;
            break;
        }
        case Kind::confirmUncompress:
            // Taking the target out before the run starts ends the confirmation and makes a second
            // confirm do nothing.
            if (const auto target = std::exchange(state.uncompressTarget, std::nullopt))
                model.uncompress(uncompressFolder(*target), host.excludedPaths());
            break;
        case Kind::cancelUncompress: state.uncompressTarget.reset(); break;
        case Kind::confirmCompression:
            if (const auto& review = model.review().value(); review && review->id.string() == action.subject) {
                const CompressionReview shown = *review;  // compress() ends the published one
                model.compress(shown, host.excludedPaths());
            }
            break;
        case Kind::closeReview:
            if (const auto& review = model.review().value(); review && review->id.string() == action.subject)
                model.closeReview();
            break;
        case Kind::openFullDiskAccess: host.openFullDiskAccessSettings(); break;
        case Kind::openAppManagement: workspace.open(kAppManagementSettings); break;
        case Kind::dismissResult: model.dismissResult(); break;
        case Kind::revealKeptCopies: compressReveal(workspace, model.keptCopies().value()); break;
        case Kind::dismissKeptCopies: model.dismissKeptCopies(); break;
        case Kind::dismissError:
            if (model.error().value() == action.subject) model.clearError();
            break;
    }
}

}  // namespace dravik
