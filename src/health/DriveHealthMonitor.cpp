/*
 * Runs the check cycle: a timer or a new mount calls check, a background task reads the drives,
 * didRead compares them with the history, and didRecord publishes the merged history and posts the
 * alerts. m_isChecking is set at the start of a cycle and cleared at its end, so cycles never
 * overlap. Since each recorded reading becomes the previous one for the next cycle, an unchanged
 * warning is not posted again every hour.
 */
#include "health/DriveHealthMonitor.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <map>
#include <stdexcept>
#include <utility>

#include "platform/MountTable.h"
#include "platform/ThreadPriority.h"

namespace dravik {
namespace {

std::set<std::uint64_t> tableMountIDs() {
    std::set<std::uint64_t> ids;
    for (const MountEntry& entry : MountTable::current().value_or(std::vector<MountEntry>{})) ids.insert(entry.mountID);
    return ids;
}

}  // namespace

std::shared_ptr<DriveHealthMonitor> DriveHealthMonitor::create(Dependencies d) {
    if (!d.store || !d.notifier || !d.read || !d.mainExecutor || !d.clock)
        throw std::invalid_argument("DriveHealthMonitor: a dependency is missing");
    if (!d.mountWatcher)
        d.mountWatcher = [executor = d.mainExecutor](MountWatcher::Changed changed) {
            return MountWatcher::system(executor, std::move(changed));
        };
    if (!d.mountIDs) d.mountIDs = tableMountIDs;
    return std::shared_ptr<DriveHealthMonitor>(new DriveHealthMonitor(std::move(d)));
}

// m_steps is built from m_deps and m_tasks, and members are initialised in declaration order, so
// both must stay declared before it.
DriveHealthMonitor::DriveHealthMonitor(Dependencies dependencies)
    : m_deps(std::move(dependencies)), m_steps(m_deps.mainExecutor, m_tasks) {}

DriveHealthMonitor::~DriveHealthMonitor() {
    // A read still running finishes on its own; its result finds no monitor.
    m_tasks.cancelAll();
}

void DriveHealthMonitor::setAlertsEnabled(std::function<bool()> alertsEnabled) {
    m_alertsEnabled = alertsEnabled ? std::move(alertsEnabled) : [] { return true; };
}

void DriveHealthMonitor::start() {
    if (m_started) return;
    m_started = true;
    // The hourly loop begins only once the load has delivered, so that its first check has stored
    // readings to compare with.
    m_deps.store->load(m_deps.clock->now(), m_steps.toMain([this](std::vector<DriveHealthReading> history) {
        m_history.set(std::move(history));
        loopCheck();
    }));
    // Taken before the watcher exists, so the first change it reports is compared with a real
    // baseline and not with an empty set.
    m_mounts = m_deps.mountIDs();
    m_mountWatcher = m_deps.mountWatcher(m_steps.answer([this] { mountsChanged(); }));
}

// Each run sets the alarm for the next one, even when check returned at once because another was
// still running.
void DriveHealthMonitor::loopCheck() {
    check(true, m_deps.clock->now());
    m_loop = MainThreadAlarm::after(m_deps.mainExecutor, m_deps.clock, kCheckInterval,
                                    m_steps.answer([this] { loopCheck(); }));
}

// Going from ids {1, 2} to {1, 2, 3} starts a check; going from {1, 2, 3} to {1, 3} only updates
// the stored set.
void DriveHealthMonitor::mountsChanged() {
    std::set<std::uint64_t> mounts = m_deps.mountIDs();
    bool added = false;
    for (std::uint64_t id : mounts) added = added || !m_mounts.contains(id);
    m_mounts = std::move(mounts);
    // Unmounts and relabels change nothing a drive reports.
    if (added) check(true, m_deps.clock->now());
}

// The running check blocks even a forced call. Unforced, a call 299 seconds after the last check
// returns and one at 300 goes ahead; the first call has no last check and passes.
void DriveHealthMonitor::check(bool force, Date now) {
    if (m_isChecking.value()) return;
    if (!force && m_lastCheck && now.timeIntervalSince(*m_lastCheck) < kUnforcedCheckSpacing) return;
    m_lastCheck = now;
    m_isChecking.set(true);
    m_steps.run(
        [read = m_deps.read] {
            ThreadPriority::lowerCurrentThreadForBackgroundWork();  // a thread of its own, never reused
            return read();
        },
        [this, now](std::vector<DriveHealthReader::Disk> disks) { didRead(std::move(disks), now); });
}

void DriveHealthMonitor::didRead(std::vector<DriveHealthReader::Disk> disks, Date now) {
    std::map<std::string, const DriveHealthReading*> latest;
    // The history is oldest first, so later readings overwrite earlier ones and each drive ends up
    // with its newest. The pointers refer into m_history and hold only until it is set again.
    for (const DriveHealthReading& reading : m_history.value()) latest[reading.driveID] = &reading;

    std::vector<DriveHealthReading> readings;
    std::vector<Alert> alerts;
    for (const DriveHealthReader::Disk& disk : disks) {
        if (disk.health.reportsNothing()) continue;
        std::string id = disk.health.driveID(disk.name, disk.size);
        std::optional<DriveHealthReading> previous;
        if (auto it = latest.find(id); it != latest.end()) previous = *it->second;
        // Must come before the capture below, which moves `id` away; the alert takes its own copy.
        if (auto alert = DriveHealthAlert::make(disk.health.driveName(disk.id).value_or(disk.name), disk.health, previous)) alerts.push_back({id, std::move(*alert)});
        readings.push_back(DriveHealthReading::capture(std::move(id), disk.health, now));
    }
    // Called even when no drive reported anything: the store then writes nothing but still hands
    // back the history, and didRecord must run to end the check.
    m_deps.store->record(std::move(readings), now,
                         m_steps.toMain([this, alerts = std::move(alerts)](std::vector<DriveHealthReading> history) {
                             didRecord(std::move(history), alerts);
                         }));
}

void DriveHealthMonitor::didRecord(std::vector<DriveHealthReading> history, const std::vector<Alert>& alerts) {
    m_history.set(std::move(history));
    // Permission is requested only when there is something to post. Alerts found while they are
    // switched off are dropped, not kept for later.
    if (!alerts.empty() && m_alertsEnabled()) {
        m_deps.notifier->requestPermission();
        for (const Alert& a : alerts) m_deps.notifier->post(notificationID(a.driveID), a.alert.title, a.alert.body, 1.0);
    }
    m_isChecking.set(false);
}

std::vector<DriveHealthReading> DriveHealthMonitor::readings(const std::string& driveID) const {
    std::vector<DriveHealthReading> result;
    for (const DriveHealthReading& reading : m_history.value())
        if (reading.driveID == driveID) result.push_back(reading);
    return result;
}

// "serial:AB-12|500" becomes "health.serialAB12500": the punctuation and the bar go, the rest
// keeps its order.
std::string DriveHealthMonitor::notificationID(const std::string& driveID) {
    std::string id = "health.";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(driveID.data());
    const auto length = static_cast<std::int32_t>(driveID.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // Moves `i` past one whole character and gives a negative `c` for ill-formed UTF-8, which
        // the test below skips. The bytes from `start` to `i` are then copied unchanged, so
        // multi-byte letters stay intact.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0)
            id.append(driveID, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
    return id;
}

}  // namespace dravik
