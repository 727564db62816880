/*
 * Runs one disk speed test at a time and sees to it that its test file does not outlive it. start
 * stores a record of the file's path and volume, then runs the test as a background job whose
 * progress and outcome are handed back to the main executor, where finish publishes them. Records
 * whose file could not be removed stay in the defaults and are tried again at load, after a test
 * and when a volume appears. m_testFile marks the file in use, so those passes leave it alone, and
 * the generation separates one run's callbacks from the next.
 */
#include "health/SpeedTestModel.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <stdexcept>

#include "core/SharedFormatters.h"
#include "core/json/FieldTable.h"
#include "health/SpeedTestRunner.h"
#include "platform/FileSystem.h"
#include "platform/MainExecutor.h"
#include "platform/PathExistence.h"
#include "platform/UserDefaults.h"
#include "platform/VolumeInfoProvider.h"

namespace dravik {

namespace {

constexpr const char* kResultsKey = "speedTestResults";
constexpr const char* kLeftoversKey = "speedTestLeftovers";
constexpr const char* kInProgressKey = "speedTestInProgress";

std::string parentFolder(const std::string& path) {
    // "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".", so the result is never empty and
    // can be used as a path.
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The data stored under `key`, decoded; nothing when none is stored. A
// value that does not decode is set aside, so that the next write does not
// replace the damaged original.
template <class T>
std::optional<T> storedValue(UserDefaults& defaults, const char* key) {
    if (!defaults.value(key)) return std::nullopt;
    // A value of the wrong type and data that fails to decode both fall through to being set
    // aside.
    if (const auto data = defaults.data(key))
        if (auto decoded = json::decodeStandard<T>(*data)) return decoded;
    defaults.setAsideDamaged(key);
    return std::nullopt;
}

}  // namespace

constexpr auto kSpeedTestModelLeftoverFields = json::fields(
    json::key("path", &SpeedTestModel::Leftover::path),
    json::optionalKey("volumeUUID", &SpeedTestModel::Leftover::volumeUUID));

void to_json(Json& j, const SpeedTestModel::Leftover& v) { kSpeedTestModelLeftoverFields.write(j, v); }
void from_json(const Json& j, SpeedTestModel::Leftover& v) { kSpeedTestModelLeftoverFields.read(j, v); }

// What a run ended with: a result, nothing (cancelled) or an error.
struct SpeedTestModel::Outcome {
    std::optional<SpeedTestResult> result;
    std::optional<SpeedTestError> error;
};

// Loading waits until the object is fully built and owned, because it can already delete files and
// subscribe to mount events. A missing executor is refused up front, since the steps are built on
// it.
std::shared_ptr<SpeedTestModel> SpeedTestModel::create(std::shared_ptr<UserDefaults> defaults, Environment environment,
                                                       AvailableSpace availableSpace, FileURL fileURL,
                                                       Configure configure) {
    if (!environment.executor) throw std::invalid_argument("SpeedTestModel needs a main executor");
    std::shared_ptr<SpeedTestModel> model(new SpeedTestModel(std::move(defaults), std::move(environment),
                                                             std::move(availableSpace), std::move(fileURL),
                                                             std::move(configure)));
    model->load();
    return model;
}

// The environment is moved into its member first, and the volumes and steps are then initialised
// from that member, not from the emptied parameter. This relies on m_environment being declared
// before both of them.
SpeedTestModel::SpeedTestModel(std::shared_ptr<UserDefaults> defaults, Environment environment,
                               AvailableSpace availableSpace, FileURL fileURL, Configure configure)
    : m_defaults(std::move(defaults)),
      m_environment(std::move(environment)),
      m_volumes(m_environment.volumes ? *m_environment.volumes : VolumeInfoProvider::system()),
      m_availableSpace(std::move(availableSpace)),
      m_fileURL(std::move(fileURL)),
      m_configure(std::move(configure)),
      m_steps(m_environment.executor, m_tasks) {
    // Empty functions are replaced here, so later code can call all three without testing them.
    // Unknown space is reported as 0, which the standard configuration rejects, so a volume that
    // cannot be measured is blocked from testing.
    if (!m_availableSpace) {
        m_availableSpace = [volumes = &m_volumes](const StorageVolume& volume) -> std::int64_t {
            const auto space = volumes->space(volume.mountPath);
            return space ? space->availableBytes() : 0;
        };
    }
    if (!m_fileURL) m_fileURL = [](const StorageVolume& volume) { return SpeedTestRunner::fileURL(volume); };
    if (!m_configure) m_configure = [](std::int64_t available) { return SpeedTestConfiguration::standard(available); };
}

// The mount callback and the hand-backs hold a plain this pointer, so their sources are stopped
// here while the members they use still exist.
SpeedTestModel::~SpeedTestModel() {
    m_mountWatcher.reset();
    m_run.cancel();
    m_tasks.cancelAll();
}

// Stored records and the older single path are merged before the removal pass, so one pass covers
// both. No test is running yet, so no record is held back as being in use.
void SpeedTestModel::load() {
    if (m_defaults) {
        // Data that is missing or does not decode leaves the field empty.
        if (auto results = storedValue<std::map<std::string, SpeedTestResult>>(*m_defaults, kResultsKey))
            m_results.set(std::move(*results));
        if (auto leftovers = storedValue<std::vector<Leftover>>(*m_defaults, kLeftoversKey))
            m_leftovers = std::move(*leftovers);
        // A path left by a build that recorded the running test this way;
        // read once, then gone.
        if (const auto path = m_defaults->string(kInProgressKey)) {
            const bool known = std::any_of(m_leftovers.begin(), m_leftovers.end(),
                                           [&](const Leftover& l) { return l.path == *path; });
            // The old form kept no volume identifier, so this record can later be checked by its
            // folder's existence alone.
            if (!known) m_leftovers.push_back({*path, std::nullopt});
        }
        // Tests for any value, not just a string, so an entry of another type is dropped as well.
        if (m_defaults->value(kInProgressKey)) m_defaults->remove(kInProgressKey);
    }
    removeLeftovers();
}

std::optional<std::string> SpeedTestModel::volumeUUID(const std::string& folder) const {
    return SpeedTestRunner::volumeUUID(folder, m_volumes);
}

// Tries to delete each recorded file and rebuilds the list from the records that must wait. A
// record is kept while its file is in use, its volume is away or the deletion fails; any other
// outcome drops it. For example, a record for volume A is kept while volume B is mounted at the
// same path, so B's file of that name is not deleted by mistake.
void SpeedTestModel::removeLeftovers() {
    std::vector<Leftover> kept;
    for (const Leftover& record : m_leftovers) {
        if (m_testFile && record.path == *m_testFile) {
            kept.push_back(record);  // the running test's own file
            continue;
        }
        if (!record.path.ends_with(SpeedTestRunner::fileName)) continue;  // never the program's: the disk is not touched
        const std::string folder = parentFolder(record.path);
        if (record.volumeUUID) {
            // Not there now, or another volume mounted at the path: later.
            const auto now = volumeUUID(folder);
            if (!now || *now != *record.volumeUUID) {
                kept.push_back(record);
                continue;
            }
        } else if (!pathExistsFollowingLinks(folder)) {
            // Without a volume identifier, a missing folder is the one sign that the disk is away,
            // so the record waits.
            kept.push_back(record);
            continue;
        }
        if (SpeedTestRunner::removeLeftover(record.path) == SpeedTestRunner::Leftover::failed) kept.push_back(record);
    }
    // Saving follows even when nothing changed, because it also starts or ends the mount
    // subscription to match the new list.
    m_leftovers = std::move(kept);
    saveLeftovers();
}

// Stores the list and keeps the mount subscription in step with it: watching begins with the first
// record and ends with the last. An empty list removes the key instead of storing an empty array.
void SpeedTestModel::saveLeftovers() {
    if (m_defaults) {
        if (m_leftovers.empty())
            m_defaults->remove(kLeftoversKey);
        else
            m_defaults->setData(kLeftoversKey, json::encodeStandard(m_leftovers));
    }
    if (!m_leftovers.empty() && !m_mountWatcher && m_environment.watchMounts) {
        // The present mounts are noted before subscribing, so the first event is compared with a
        // real starting point. If the table cannot be read the set stays empty, and the next
        // readable mount then counts as new.
        m_knownMounts.clear();
        if (const auto table = m_volumes.mountTable())
            for (const MountEntry& entry : *table) m_knownMounts.insert(entry.mountID);
        m_mountWatcher = m_environment.watchMounts(m_steps.answer([this] { mountsChanged(); }));
    } else if (m_leftovers.empty() && m_mountWatcher) {
        m_mountWatcher.reset();
    }
}

void SpeedTestModel::mountsChanged() {
    // Only a volume that appeared can bring a recorded file back; an
    // unreadable table counts as one.
    const auto table = m_volumes.mountTable();
    bool added = !table;
    std::set<std::uint64_t> mounts;
    if (table) {
        for (const MountEntry& entry : *table) {
            mounts.insert(entry.mountID);
            // With 1 and 2 known, a table of just 1 is an unmount and is ignored, while 1 and 3
            // contains a new mount and triggers a pass.
            if (!m_knownMounts.contains(entry.mountID)) added = true;
        }
    }
    // Updated before the early return, so a volume that leaves and comes back under the same ID is
    // noticed again.
    m_knownMounts = std::move(mounts);
    if (!added) return;
    // A job of its own: the pass may end the subscription that called here.
    m_steps.onMain([this] { removeLeftovers(); });
}

// Gives the first reason found, or nothing when a test may start. Connection is checked first, so
// the space of an absent volume is not queried. m_configure makes the decision on space and
// kLeastAvailable supplies the figure in the text, so a change to one threshold needs the other
// changed too.
std::optional<std::string> SpeedTestModel::blocker(const StorageVolume& volume) const {
    if (!volume.isConnected) return volume.name + " isn\u2019t connected.";
    if (!volume.isWritable) return volume.name + " is read-only, so there\u2019s nowhere to write the test file.";
    if (!m_configure(m_availableSpace(volume)))
        return "Needs " + SharedFormatters::shared().bytes(kLeastAvailable) + " free on " + volume.name + ".";
    return std::nullopt;
}

void SpeedTestModel::start(const StorageVolume& volume) {
    if (isRunning()) return;
    if (auto text = blocker(volume)) {
        m_error.set(std::move(text));
        return;
    }
    // Space is measured a second time here and may have shrunk since blocker looked, so the result
    // is checked before it is dereferenced.
    const auto configuration = m_configure(m_availableSpace(volume));
    if (!configuration) return;
    // Must come before the hand-backs are made below, so that they belong to this run and those of
    // an earlier one are outdated.
    m_generation.advance();
    m_cancellation = std::make_shared<DiskScanCancellation>();
    const std::string path = m_fileURL(volume);

    // Set before the record is saved and the job started, so that a removal pass set off by a
    // mount event during the test keeps this file.
    m_testFile = path;
    m_testing.set(volume);
    m_progress.set(SpeedTestProgress{});
    m_error.set(std::nullopt);

    // The record is stored before the file exists.
    const Leftover record{path, volumeUUID(parentFolder(path))};
    // A record left by an earlier run with the same path and volume is reused, so repeated tests
    // do not pile up duplicates. It was stored when it was added, so no save is needed.
    if (std::find(m_leftovers.begin(), m_leftovers.end(), record) == m_leftovers.end()) {
        m_leftovers.push_back(record);
        saveLeftovers();
    }

    // Both hand-backs are dropped once a later test has started.
    auto progress = m_steps.toMain(m_generation, [this](const SpeedTestProgress& p) {
        if (isRunning()) m_progress.set(p);
    });
    // The volume is captured by copy, because the caller's reference may be gone by the time the
    // test ends.
    auto finished = m_steps.toMain(m_generation, [this, volume](const Outcome& outcome) { finish(volume, outcome); });
    // The job works on its own copies and shares just the cancellation object, so model state is
    // changed through the two hand-backs and not from the job's thread.
    m_run = m_steps.start([path, configuration = *configuration, cancellation = m_cancellation,
                           progress = std::move(progress), finished = std::move(finished)](std::stop_token stop) {
        // Passes a stop request on to the flag the runner is given. If stop was requested before
        // this line, the callback runs at once and the test starts out cancelled.
        const std::stop_callback cancelOnStop(stop, [cancellation] { cancellation->cancel(); });
        Outcome outcome;
        try {
            outcome.result = SpeedTestRunner::run(path, configuration, *cancellation, progress);
        } catch (const SpeedTestError& error) {
            outcome.error = error;
        } catch (const std::exception&) {
            // Anything else the run raised is shown as an input/output failure.
            outcome.error = SpeedTestError::failed(EIO);
        }
        // Reached after a result, a cancellation or a caught error alike, so the model does not
        // stay in the running state.
        finished(std::move(outcome));
    });
}

// m_testFile has to be cleared before the removal pass, or the pass would take the finished file
// for one in use and keep its record. A cancelled run sets neither error nor result, so the
// earlier stored result stays.
void SpeedTestModel::finish(const StorageVolume& volume, const Outcome& outcome) {
    m_testFile.reset();
    m_testing.set(std::nullopt);
    removeLeftovers();  // drops the run's own record, its file being gone
    if (outcome.error)
        m_error.set(message(*outcome.error, volume));
    else if (outcome.result)
        remember(*outcome.result, volume.id);
}

// Keeps one result per volume, the latest replacing the one before. Above kKeptResults entries
// they are sorted newest first and the tail is cut, so one entry too many drops the oldest. With
// equal dates the stable sort keeps the map's order, and the larger id is dropped.
void SpeedTestModel::remember(const SpeedTestResult& result, const std::string& id) {
    auto results = m_results.value();
    results[id] = result;
    if (results.size() > static_cast<std::size_t>(kKeptResults)) {
        std::vector<std::pair<std::string, SpeedTestResult>> entries(results.begin(), results.end());
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.second.date.timeIntervalSinceReferenceDate() > b.second.date.timeIntervalSinceReferenceDate();
        });
        entries.resize(kKeptResults);
        results = std::map<std::string, SpeedTestResult>(entries.begin(), entries.end());
    }
    m_results.set(std::move(results));
    if (m_defaults) m_defaults->setData(kResultsKey, json::encodeStandard(m_results.value()));
}

std::string SpeedTestModel::message(const SpeedTestError& error, const StorageVolume& volume) {
    const std::string& name = volume.name;
    switch (error.kind()) {
        case SpeedTestError::Kind::cannotWrite:
            // Both permission codes get advice the person can act on; other codes fall through to
            // the system's own text.
            if (error.code() == EACCES || error.code() == EPERM)
                return "Dravik isn\u2019t allowed to write to " + name +
                       ". Check the disk\u2019s permissions in Files, then try again.";
            return "Dravik couldn\u2019t write a test file on " + name + ": " + errnoText(error.code()) + ".";
        case SpeedTestError::Kind::failed: {
            std::string reason = errnoText(error.code());
            // The reason stands inside a sentence, so "Input/output error" becomes "input/output
            // error". The cast matters because tolower is undefined for negative char values.
            if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
            return name + " stopped responding during the test (" + reason +
                   "). If it was disconnected, connect it and try again.";
        }
        case SpeedTestError::Kind::notEnoughSpace:
            return name + " ran low on space during the test, so it stopped. The test file was removed.";
        case SpeedTestError::Kind::nameTaken:
            return name + " already has an item named \u201c" + lastComponent(SpeedTestRunner::fileURL(volume)) +
                   "\u201d that Dravik didn\u2019t make, so it was left alone. Remove it, then try again.";
    }
    // Each kind returns above; this satisfies the compiler for a value outside the enumeration.
    return {};
}

}  // namespace dravik
