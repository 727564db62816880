// Uninstalling an app: its bundle and Library data measured one after
// another, merged into the results and offered as a review of origin uninstall.
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "core/PathRules.h"
#include "core/TessikError.h"
#include "model/AppUninstallTarget.h"
#include "model/TessikModel.h"
#include "platform/Bundle.h"

namespace dravik {
namespace {

// The length test comes first because size() - 4 is unsigned: for a three-character path it would
// wrap round and substr would throw. The comparison is case-sensitive, so "Tool.APP" does not
// count.
bool endsWithApp(std::string_view path) { return path.size() >= 4 && path.substr(path.size() - 4) == ".app"; }

}  // namespace

// Accepts an outermost app bundle and nothing else: /Apps/A.app passes, while
// /Apps/A.app/Contents/B.app fails because a folder above it also ends in .app. A bundle without
// an identifier is refused, and so is the one this process runs from.
bool TessikModel::canUninstall(const std::string& path) const {
    if (!endsWithApp(path)) return false;
    for (const std::string& component : PathRules::pathComponents(PathRules::deletingLastComponent(path)))
        if (endsWithApp(component)) return false;
    // A path already in m_pickingPaths is still being measured, so a second request for the same
    // app is turned away until the first one's final step erases it.
    if (!canPickForCleanup(path) || m_pickingPaths.count(path) > 0) return false;
    const auto identifier = Bundle::bundleIdentifier(path);
    return identifier && *identifier != Bundle::kMainBundleIdentifier;
}

void TessikModel::uninstall(const std::string& appPath) {
    if (!canUninstall(appPath) || !m_services.scanner) return;
    const std::optional<AppUninstallTarget> found = AppUninstallTarget::find(appPath, m_startupHomeURL);
    if (!found) {
        m_errorMessage.set("Dravik could not read which app this is, so nothing was picked.");
        return;
    }
    const AppUninstallTarget target = *found;
    if (m_workspace->runningApplicationCount(target.bundleID) > 0) {
        m_errorMessage.set("Quit " + target.name + " first, then uninstall it.");
        return;
    }
    // Noted before the slow measuring so that the final step can tell whether another snapshot has
    // taken this one's place meanwhile.
    const Uuid snapshotID = m_snapshot.value().id;
    m_pickingPaths.insert(appPath);
    m_notice.set("Finding everything " + target.name + " keeps\u2026");

    // Filled by the measuring step and read by the step that gets the model; shared ownership
    // keeps it alive between the two.
    auto measured = std::make_shared<std::vector<ScanCandidate>>();
    onScannerQueue(
        [scanner = m_services.scanner, target, measured] {
            for (const AppUninstallTarget::Item& item : target.items) {
                try {
                    measured->push_back(
                        scanner->pickedCandidate(item.url, target.displayName(item), target.reason(item), target.impact(item)));
                } catch (const std::exception&) {
                    // An item that cannot be measured stays out; the others go on.
                }
            }
        },
        [appPath, target, snapshotID, measured](TessikModel& model) {
            // Comes before any early return. If it were skipped on failure, canUninstall would go
            // on refusing this app.
            model.m_pickingPaths.erase(appPath);
            // Items are appended in target order, so the front is the bundle only if the bundle
            // itself was measured. If it failed and just its Library data came through, going on
            // would offer to remove the data and leave the app.
            if (model.m_snapshot.value().id != snapshotID || measured->empty() ||
                measured->front().path != PathRules::standardize(target.appURL)) {
                model.m_errorMessage.set("Dravik could not measure " + target.name + ", so nothing was picked.");
                return;
            }
            std::vector<ScanCandidate> candidates = model.m_snapshot.value().candidates;
            std::set<Uuid> chosen;
            for (const ScanCandidate& item : *measured) {
                // A selectable candidate with the same path is reused under its own id, so the
                // plan does not list that path twice. One that is not selectable does not match,
                // and the measured item is added beside it.
                auto same = std::find_if(candidates.begin(), candidates.end(), [&](const ScanCandidate& c) {
                    return c.path == item.path && c.isSelectable();
                });
                if (same != candidates.end()) {
                    chosen.insert(same->id);
                } else {
                    candidates.push_back(item);
                    chosen.insert(item.id);
                }
            }
            // Has to come before the plan: prepareUninstallPlan hands m_snapshot to the planner
            // with the chosen ids, and newly measured items are found there only once published.
            model.publishCandidates(std::move(candidates));
            model.m_notice.set(std::nullopt);
            model.saveSnapshotQuietly(model.m_snapshot.value());
            model.prepareUninstallPlan(chosen);
        });
}

void TessikModel::prepareUninstallPlan(const std::set<Uuid>& candidateIDs) {
    // Tested here as well as at the start, since a scan or cleanup may have begun while the app
    // was being measured.
    if (m_cleanupActivity.value() != CleanupActivity::idle || m_isScanning.value()) return;
    if (!validateSelectedVolumeForWrite()) return;
    try {
        if (!m_services.planner)
            throw TessikError::unavailable("Reconnect " + m_selectedVolume.value().name + " before uninstalling.");
        setActivePlan(m_services.planner->makePlan(m_snapshot.value(), candidateIDs, CleanupOrigin::uninstall));
    } catch (const std::exception& error) {
        m_errorMessage.set(localizedDescription(error));
    }
}

// Gives the identifier of the first item that is an app bundle, and nothing for a plan of another
// origin or one without a bundle.
std::optional<std::string> TessikModel::uninstalledBundleID(const CleanupPlan& plan) {
    if (plan.origin != CleanupOrigin::uninstall) return std::nullopt;
    for (const CleanupPlanItem& item : plan.items)
        if (endsWithApp(item.path)) return Bundle::bundleIdentifier(item.path);
    return std::nullopt;
}

}  // namespace dravik
