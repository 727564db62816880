/*
 * Keeps what a partitioning page shows and runs its disk actions and one format conversion at a
 * time. Slow work goes through offMainThread, and its outcome comes back to the main thread, where
 * published members change. Readings of the disks feed the list and selection, and actions end by
 * asking for a new reading. A conversion goes from a ready check to a saved job, then through
 * running to paused or finished. The cancellation token tells the current run from earlier ones,
 * and the stored job lets a stopped run resume. Quitting asks the same state whether it must wait.
 */
#include "partitioning/PartitioningModel.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "exfatgrow/GrowError.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "partitioning/DiskutilPartitionActions.h"
#include "partitioning/PartitioningPaths.h"
#include "partitioning/conversion/FormatConversionEngine.h"
#include "platform/SleepInhibitor.h"

namespace dravik {
namespace {

constexpr const char* kConversionFirst = "Finish or put back the conversion first.";
// This text and the next end in a space because the reason for the failure is appended straight
// after them.
constexpr const char* kSaveAtStart = "Dravik couldn’t save the conversion, so it didn’t start. ";
constexpr const char* kSaveDuringRun = "Dravik couldn’t save its progress, so it stopped. ";
// Posting and withdrawing the password reminder both use this id, so a withdrawal finds the
// reminder it is meant for.
constexpr const char* kPasswordID = "password";

std::string failingText(const DiskLayout& disk) {
    return disk.name + " reports it’s failing. Copy your files off it before resizing or converting it.";
}

// Outcomes from perform and undoConversion arrive as plain text, so a cancellation is recognised
// by its wording and not by its type. Callers use this to stay quiet when the user backed out.
bool isCancellation(const std::string& text) { return text == GrowError::cancelled().description(); }

// A GrowError is copied out whole. Any other exception keeps only its message, wrapped so that
// callers have one failure type to handle.
GrowError asGrowError(const std::exception& error) {
    if (const auto* grow = dynamic_cast<const GrowError*>(&error)) return *grow;
    return GrowError(error.what());
}

// The first disk with a segment of this id.
const DiskLayout* diskHoldingSegment(const std::vector<DiskLayout>& disks, const std::string& id) {
    for (const DiskLayout& disk : disks)
        if (disk.segment(id)) return &disk;
    return nullptr;
}

// The first disk with a segment holding a volume of this id.
const DiskLayout* diskHoldingVolume(const std::vector<DiskLayout>& disks, const std::string& id) {
    for (const DiskLayout& disk : disks)
        for (const DiskSegment& segment : disk.segments)
            if (std::any_of(segment.volumes.begin(), segment.volumes.end(),
                            [&](const APFSVolume& v) { return v.id == id; }))
                return &disk;
    return nullptr;
}

// A null disk gives no refusal: an id that is not in the current list is not treated as failing.
std::optional<std::string> failingRefusal(const DiskLayout* disk) {
    if (disk != nullptr && disk->health.status == DriveHealth::Status::failing) return failingText(*disk);
    return std::nullopt;
}

}  // namespace

// Uses the description of a GrowError, the same text isCancellation compares with, so a
// cancellation turned into a string can still be recognised.
std::string failureText(const std::exception& error) {
    if (const auto* grow = dynamic_cast<const GrowError*>(&error)) return grow->description();
    return error.what();
}

// Refuses to build a model without the parts it calls unconditionally. The actions, power source
// and activity holder may be empty because the constructor fills them in, and without a store
// conversions run unrecorded. Ownership must be shared, since the callbacks take
// shared_from_this().
std::shared_ptr<PartitioningModel> PartitioningModel::create(Dependencies dependencies) {
    if (!dependencies.reader || !dependencies.authorizer || !dependencies.notifier || !dependencies.engine ||
        !dependencies.alerts || !dependencies.mainExecutor || !dependencies.clock)
        throw std::invalid_argument("PartitioningModel: a required dependency is missing");
    return std::shared_ptr<PartitioningModel>(new PartitioningModel(std::move(dependencies)));
}

std::shared_ptr<PartitioningModel> PartitioningModel::standard(std::shared_ptr<NotificationCenter> notifications,
                                                               std::shared_ptr<PartitioningAlerts> alerts,
                                                               std::shared_ptr<MainExecutor> mainExecutor,
                                                               std::shared_ptr<Clock> clock) {
    const ConversionStore& store = ConversionStore::standard();
    // The empty actions, powerSource and holdActivity are left for the constructor to fill.
    // Snapshots go in the folder that holds the conversion record.
    return create({
        .reader = std::make_shared<DiskutilLayoutReader>(),
        .actions = nullptr,
        .store = store,
        .authorizer = std::make_shared<DiskAuthorizer>(),
        .snapshots = folderOfRecord(store.url()),
        .notifier = std::make_shared<ConversionNotifier>(std::move(notifications)),
        .engine = std::make_shared<FormatConversionEngine>(),
        .alerts = std::move(alerts),
        .mainExecutor = std::move(mainExecutor),
        .clock = std::move(clock),
        .powerSource = {},
        .holdActivity = {},
    });
}

PartitioningModel::PartitioningModel(Dependencies d)
    : m_reader(std::move(d.reader)),
      m_actions(std::move(d.actions)),
      m_store(std::move(d.store)),
      m_authorizer(std::move(d.authorizer)),
      m_snapshots(std::move(d.snapshots)),
      m_notifier(std::move(d.notifier)),
      m_engine(std::move(d.engine)),
      m_alerts(std::move(d.alerts)),
      m_executor(std::move(d.mainExecutor)),
      m_clock(std::move(d.clock)),
      m_powerSource(std::move(d.powerSource)),
      m_holdActivity(std::move(d.holdActivity)) {
    // The defaults are filled in before first use: m_powerSource is called a few lines below, so
    // it cannot be empty by then.
    if (!m_powerSource) m_powerSource = [] { return PowerStatus::current(); };
    if (!m_holdActivity)
        m_holdActivity = [](const std::string& reason) -> Activity { return SleepInhibitor::hold(reason); };
    // Built from the members and not from d, whose authorizer and snapshots have already been
    // moved out.
    if (!m_actions) m_actions = std::make_shared<DiskutilPartitionActions>(m_authorizer, m_snapshots);
    m_power.set(m_powerSource());
    // A record that is missing or does not load is no conversion; load()
    // leaves the file as it is.
    if (m_store) {
        // A saved job comes back paused and never starts by itself; resumeConversion or
        // undoConversion takes it from there.
        if (std::optional<ConversionJob> saved = m_store->load()) {
            m_job.set(std::move(saved));
            m_conversionPhase.set(ConversionPhase(PhasePaused{}));
        }
    }
}

PartitioningModel::~PartitioningModel() { m_tasks.cancelAll(); }

Observation PartitioningModel::observeChanges(std::function<void()> changed) const {
    return m_changed.observe([changed = std::move(changed)](std::uint64_t) { changed(); });
}

template <class R>
void PartitioningModel::offMainThread(std::function<R()> work, std::function<void(R)> then) {
    // Counts work handed out whose result has not yet come back. The count drops before the
    // continuation runs, so a continuation that starts more work is counted afresh.
    ++m_pendingWork;
    // The wrapper holds only a bare this. The continuations passed in hold a shared self, which
    // keeps the model alive until the result has been delivered.
    m_steps.run(std::move(work), [this, then = std::move(then)](R result) {
        --m_pendingWork;
        then(std::move(result));
    });
}

// The id is not checked here. The next successful reading replaces one that the selected disk does
// not have.
void PartitioningModel::setSelectedSegmentID(std::optional<std::string> id) { publish(m_selectedSegmentID, std::move(id)); }

void PartitioningModel::clearError() { publish(m_error, std::nullopt); }

void PartitioningModel::refreshPower() { publish(m_power, m_powerSource()); }

void PartitioningModel::notice(const std::string& text) const {
    if (m_onNotice) m_onNotice(text);
}

// A paused or finished conversion does not count as busy, so other actions can run then, subject
// to refusal().
bool PartitioningModel::isBusy() const {
    return m_working->has_value() ||
           (m_conversionPhase->has_value() && std::holds_alternative<PhaseRunning>(**m_conversionPhase));
}

std::optional<DiskLayout> PartitioningModel::selectedDisk() const {
    const auto& disks = *m_disks;
    // While m_disconnected is set there is no selected disk, even if others are listed, so the
    // page does not slip over to another disk.
    if (disks.empty() || *m_disconnected) return std::nullopt;
    // With no id chosen, or an id that no listed disk has, the first disk is used.
    if (*m_selectedDiskID)
        for (const DiskLayout& disk : disks)
            if (disk.id == **m_selectedDiskID) return disk;
    return disks.front();
}

std::optional<DiskLayout> PartitioningModel::conversionDisk() const {
    // Matches the job by partition UUID and not by disk id. The target is compared only once the
    // job has a target UUID.
    if (!*m_job) return std::nullopt;
    const ConversionJob& job = **m_job;
    for (const DiskLayout& disk : *m_disks)
        if (disk.segmentWithUUID(job.sourceUUID) || (job.targetUUID && disk.segmentWithUUID(job.targetUUID)))
            return disk;
    return std::nullopt;
}

// Picks the first ordinary partition. A disk listing an EFI partition and then an exFAT one gives
// the exFAT one; with the EFI partition alone, the second return gives that. A disk without
// segments gives nothing.
std::optional<DiskSegment> PartitioningModel::defaultSegment(const DiskLayout& disk) {
    for (const DiskSegment& segment : disk.segments)
        if (segment.kind == DiskSegment::Kind::partition && segment.format != PartitionFormat::efi &&
            segment.format != PartitionFormat::system)
            return segment;
    if (disk.segments.empty()) return std::nullopt;
    return disk.segments.front();
}

// Reading the disks.

void PartitioningModel::refresh(std::function<void()> done) {
    // Two may run: one overtaken by a change while it reads, and one that
    // began after it. More would only pile up on a busy device.
    constexpr int kMostReadings = 2;
    std::vector<std::function<void()>> dones;
    if (done) dones.push_back(std::move(done));
    if (m_readings < kMostReadings) {
        startReading(std::move(dones));
        return;
    }
    // At the limit, requests gather into one queued reading. With two running, three more calls
    // add a single reading, and all three callbacks run when it ends.
    if (!m_nextReading) m_nextReading.emplace();
    for (auto& each : dones) m_nextReading->push_back(std::move(each));
}

void PartitioningModel::startReading(std::vector<std::function<void()>> done) {
    using Outcome = std::variant<std::vector<DiskLayout>, std::string>;
    // Advancing before taking the mark makes this reading the current one and every earlier mark
    // outdated, which is what finishRefresh tests.
    m_refreshGeneration.advance();
    const Generation::Mark started = m_refreshGeneration.mark();
    ++m_readings;
    offMainThread<Outcome>(
        [reader = m_reader]() -> Outcome {
            try {
                return reader->disks();
            } catch (const std::exception& error) {
                return failureText(error);
            }
        },
        [self = shared_from_this(), started, done = std::move(done)](Outcome outcome) {
            // The slot is freed first, so the queued reading started below brings the count back
            // to the limit at most, never past it.
            --self->m_readings;
            self->finishRefresh(started, std::move(outcome));
            // The queue is emptied before the reading starts, so later requests form a new batch.
            // Starting it ahead of the callbacks means a refresh made by one of them already
            // counts this reading.
            if (self->m_nextReading) self->startReading(*std::exchange(self->m_nextReading, std::nullopt));
            for (const auto& each : done) each();
        });
}

void PartitioningModel::finishRefresh(Generation::Mark started,
                                      std::variant<std::vector<DiskLayout>, std::string> outcome) {
    // A refresh that a later one overtook still shows the disks it read
    // when nothing newer is on show: where disks come and go all the time,
    // every refresh is overtaken before it ends, and the page never loaded.
    // Its failure is left to the later one.
    if (!started.isCurrent()) {
        // The difference is read as signed, so only a later reading counts as newer. With 3 on
        // show, reading 5 gives 2 and is used; with 5 on show, reading 3 gives -2 and is dropped.
        const bool newerThanShown = static_cast<std::int64_t>(started.value() - m_shownRefresh) > 0;
        if (!newerThanShown || std::holds_alternative<std::string>(outcome)) return;
    }
    m_shownRefresh = started.value();
    if (auto* failure = std::get_if<std::string>(&outcome)) {
        // A failed reading is reported only when there is nothing to show. Otherwise the earlier
        // list stays up without an error.
        if (m_disks->empty()) publish(m_error, *failure);
    } else {
        // Taken from the old list, before it is replaced, to learn which disk the user is looking
        // at.
        const std::optional<DiskLayout> shown = selectedDisk();
        std::vector<DiskLayout> disks = std::get<std::vector<DiskLayout>>(std::move(outcome));
        // The disk on show stays on show, whatever the new order; gone, no
        // other disk takes its place unasked.
        if (shown) {
            const bool listed = std::any_of(disks.begin(), disks.end(),
                                            [&](const DiskLayout& disk) { return disk.id == shown->id; });
            // A disk that has gone is kept in m_disconnected until selectDisk or show clears it. A
            // disk shown only for being first gets its id fixed here: if A, B is later read as B,
            // A, the page stays on A.
            if (!listed)
                publish(m_disconnected, shown);
            else if (!*m_selectedDiskID)
                publish(m_selectedDiskID, shown->id);
        }
        // Published after the disconnect and the fixed id. In the other order, observers could
        // briefly see the first disk of the new list as the selected one.
        publish(m_disks, std::move(disks));
        const std::optional<DiskLayout> disk = selectedDisk();
        // A selected segment that still exists is kept. One that has vanished gives way to the
        // disk's default, or to none when no disk is on show.
        if (!disk || !disk->segment(*m_selectedSegmentID)) {
            std::optional<DiskSegment> fallback = disk ? defaultSegment(*disk) : std::nullopt;
            publish(m_selectedSegmentID, fallback ? std::optional<std::string>(fallback->id) : std::nullopt);
        }
    }
    // Set after a failed reading too, so a first reading that fails still ends the loading state.
    publish(m_hasLoaded, true);
}

void PartitioningModel::selectDisk(const std::string& id) {
    // Must be cleared for the choice to show, because selectedDisk() returns nothing while it is
    // set.
    if (*m_disconnected) publish(m_disconnected, std::nullopt);
    publish(m_selectedDiskID, id);
    for (const DiskLayout& disk : *m_disks)
        if (disk.id == id) {
            const std::optional<DiskSegment> segment = defaultSegment(disk);
            publish(m_selectedSegmentID, segment ? std::optional<std::string>(segment->id) : std::nullopt);
            return;
        }
    // Reached only when no listed disk has the id; the old segment would belong to another disk.
    publish(m_selectedSegmentID, std::nullopt);
}

// Looks the path up off the main thread, then matches it against the disks listed when the answer
// arrives. With no location or no such disk the selection stays as it was, and done still runs.
void PartitioningModel::show(const std::string& volumeAt, std::function<void()> done) {
    offMainThread<std::optional<VolumeLocation>>(
        [reader = m_reader, path = volumeAt] { return reader->location(path); },
        [self = shared_from_this(), done = std::move(done)](std::optional<VolumeLocation> location) {
            if (location)
                for (const DiskLayout& disk : *self->m_disks) {
                    if (disk.id != location->disk) continue;
                    if (*self->m_disconnected) self->publish(self->m_disconnected, std::nullopt);
                    self->publish(self->m_selectedDiskID, disk.id);
                    std::optional<std::string> segment;
                    // The partition itself is preferred; if the list lacks it, the disk's default
                    // segment is selected.
                    if (disk.segment(location->partition))
                        segment = location->partition;
                    else if (const auto fallback = defaultSegment(disk))
                        segment = fallback->id;
                    self->publish(self->m_selectedSegmentID, std::move(segment));
                    break;
                }
            if (done) done();
        });
}

// Actions.

std::optional<std::string> PartitioningModel::refusal(const PartitionAction& action) const {
    using A = PartitionAction;
    const std::vector<DiskLayout>& disks = *m_disks;
    const std::optional<ConversionJob>& job = *m_job;
    // Once rounds have removed originals the job's partitions hold the only
    // copies, so neither may be erased or deleted while the job exists.
    const auto isJobPartition = [&](const DiskSegment& segment) {
        // The test for a UUID comes first because two empty optionals compare equal. Without it, a
        // segment with no UUID would match a job whose target has none yet.
        return job && segment.partitionUUID &&
               (*segment.partitionUUID == job->sourceUUID || segment.partitionUUID == job->targetUUID);
    };
    const auto holdsJobPartition = [&](const DiskLayout& disk) {
        // Looks at the disk as the action holds it and then at the listed disk with the same id,
        // since the two may come from different readings. A match in either is enough to refuse.
        if (std::any_of(disk.segments.begin(), disk.segments.end(), isJobPartition)) return true;
        for (const DiskLayout& listed : disks)
            if (listed.id == disk.id && std::any_of(listed.segments.begin(), listed.segments.end(), isJobPartition))
                return true;
        return false;
    };
    return std::visit(
        [&](const auto& c) -> std::optional<std::string> {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, A::AddVolume>) {
                // Only the source partition's container is closed to new volumes; other containers
                // are unaffected by the job.
                if (job && c.container.partitionUUID == job->sourceUUID) return kConversionFirst;
            } else if constexpr (std::is_same_v<C, A::Erase> || std::is_same_v<C, A::Delete>) {
                if (isJobPartition(c.segment)) return kConversionFirst;
            } else if constexpr (std::is_same_v<C, A::EraseDisk>) {
                if (job && holdsJobPartition(c.disk)) return kConversionFirst;
            } else if constexpr (std::is_same_v<C, A::Resize> || std::is_same_v<C, A::GrowExFAT> ||
                                 std::is_same_v<C, A::ConvertToAPFS>) {
                // Health comes from the current list and not from the action. Erasing and deleting
                // are not in this branch, so a failing disk does not block them.
                return failingRefusal(diskHoldingSegment(disks, c.segment.id));
            } else if constexpr (std::is_same_v<C, A::EncryptVolume> || std::is_same_v<C, A::DecryptVolume>) {
                return failingRefusal(diskHoldingVolume(disks, c.volume.id));
            }
            return std::nullopt;
        },
        action.value());
}

void PartitioningModel::perform(const PartitionAction& action) {
    if (isBusy()) return;  // one action or conversion at a time
    // Refusals are checked again here, so callers that did not ask refusal() first still get the
    // message as an error.
    if (std::optional<std::string> refused = refusal(action)) {
        publish(m_error, std::move(*refused));
        return;
    }
    // Set before the work is handed out, so isBusy() turns away a second action from this moment
    // on.
    publish(m_working, action.progressTitle());
    // The passphrase of an encrypt, decrypt or unlock action lives only in
    // these copies of the action, for the length of the task.
    offMainThread<std::optional<std::string>>(
        [reader = m_reader, actions = m_actions, action]() -> std::optional<std::string> {
            try {
                // The action is resolved against a fresh reading, not the list on show, which may
                // be out of date by now.
                actions->perform(action.resolved(reader->disks()));
                return std::nullopt;
            } catch (const std::exception& error) {
                return failureText(error);
            }
        },
        [self = shared_from_this(), done = action.doneNotice()](std::optional<std::string> failure) {
            self->publish(self->m_working, std::nullopt);
            if (!failure)
                self->notice(done);
            else if (!isCancellation(*failure))
                self->publish(self->m_error, std::move(*failure));
            // Runs after a failure as well, because an action that stopped partway may already
            // have changed the disk.
            self->refresh();
        });
}

void PartitioningModel::resizeLimits(const DiskSegment& segment,
                                     std::function<void(std::variant<SizeLimits, GrowError>)> done) {
    using Outcome = std::variant<SizeLimits, GrowError>;
    // Both results travel as values, so done gets the limits or the error on the main thread and
    // never an exception from the worker.
    offMainThread<Outcome>(
        [actions = m_actions, segment]() -> Outcome {
            try {
                return actions->resizeLimits(segment);
            } catch (const std::exception& error) {
                return asGrowError(error);
            }
        },
        [self = shared_from_this(), done = std::move(done)](Outcome outcome) { done(std::move(outcome)); });
}

// The conversion's check.

void PartitioningModel::checkConversion(const DiskSegment& segment, NewPartitionFormat format) {
    std::optional<DiskLayout> disk;
    // Compares whole segments and not ids. If the segment has changed since the caller got it, no
    // disk matches and no check starts.
    for (const DiskLayout& d : *m_disks)
        if (std::find(d.segments.begin(), d.segments.end(), segment) != d.segments.end()) {
            disk = d;
            break;
        }
    if (!disk) return;
    // Only one check counts at a time, so an earlier one is told to stop before it is replaced.
    if (m_checkCancellation) m_checkCancellation->cancel();
    if (disk->health.status == DriveHealth::Status::failing) {
        // With no token held, a late outcome of the earlier check fails the comparison in its
        // continuation and cannot overwrite this failure.
        m_checkCancellation.reset();
        publish(m_check, CheckState(CheckFailed{failingText(*disk)}));
        return;
    }
    auto cancellation = ConversionCancellation::make();
    // The token also serves as the check's identity: the continuation accepts an outcome only
    // while this same token is held.
    m_checkCancellation = cancellation;
    publish(m_check, CheckState(CheckChecking{}));

    using Outcome = std::variant<ConversionCheck, GrowError>;
    offMainThread<Outcome>(
        [engine = m_engine, actions = m_actions, segment, disk = *disk, format, cancellation]() -> Outcome {
            try {
                std::optional<SizeLimits> limits;
                std::optional<ConversionMethod> method;
                try {
                    // Which method the pair takes; whether this machine can
                    // carry it out is the check's to say.
                    method = ConversionMethod::from(segment.format, format, ConversionSupport::everything());
                } catch (const GrowError&) {
                    // No method: the check itself says why.
                }
                // Only a copy to exFAT needs the resize limits. The other methods skip the query,
                // and an error from it ends the check as failed.
                if (method && method->kind == ConversionMethod::copyToExFAT)
                    limits = actions->resizeLimits(segment);
                return engine->check(segment, disk, format, limits, cancellation);
            } catch (const std::exception& error) {
                return asGrowError(error);
            }
        },
        [self = shared_from_this(), cancellation, segment, format](Outcome outcome) {
            if (self->m_checkCancellation != cancellation) return;  // stopped or replaced
            if (auto* failure = std::get_if<GrowError>(&outcome)) {
                if (isCancellation(failure->description()))
                    self->publish(self->m_check, std::nullopt);
                else
                    self->publish(self->m_check, CheckState(CheckFailed{failure->description()}));
            } else {
                self->publish(self->m_check,
                              CheckState(CheckReady{std::get<ConversionCheck>(std::move(outcome)), segment, format}));
            }
        });
}

void PartitioningModel::cancelCheck() {
    // Also drops a result that is already ready or failed, not just a check under way.
    if (m_checkCancellation) m_checkCancellation->cancel();
    m_checkCancellation.reset();
    publish(m_check, std::nullopt);
}

// Starting, running and recording a conversion.

void PartitioningModel::startConversion(const std::optional<std::string>& name) {
    // Starts only from a ready check without problems, on a segment with a partition UUID, and
    // with no other job present. Anything else is ignored without a message.
    if (!*m_check || *m_job) return;
    const auto* ready = std::get_if<CheckReady>(&**m_check);
    if (ready == nullptr || !ready->check.problems.empty() || !ready->segment.partitionUUID) return;
    // Copied out because clearing m_check on the next line destroys what ready points to.
    const CheckReady started = *ready;
    publish(m_check, std::nullopt);

    ConversionJob job;
    job.id = Uuid::random();
    job.sourceUUID = *started.segment.partitionUUID;
    job.sourceFormat = started.segment.format;
    job.originalName = started.segment.displayName();
    job.shrinkTo = started.check.shrinkTo;
    job.totalBytes = started.check.totalBytes;
    if (name) {
        std::string label = dravik::label(started.format, *name);
        // A name that comes out empty is left unset, and the closing notification then uses the
        // original name.
        if (!label.empty()) job.newName = std::move(label);
    }
    job.startedAt = m_clock->now();
    job.targetFormat = started.format;
    if (started.check.inRounds) job.inRounds = true;
    publish(m_job, job);

    if (m_store) {
        try {
            // The record is written before the engine runs, so there is something to resume from
            // once the disk starts to change. If writing fails, the job is withdrawn and nothing
            // has been touched.
            m_store->save(job);
        } catch (const std::exception& error) {
            publish(m_job, std::nullopt);
            publish(m_error, std::string(kSaveAtStart) + failureText(error));
            return;
        }
    }
    (void)m_notifier->requestPermission();  // the run goes on whatever the answer
    runConversion();
}

void PartitioningModel::runConversion() {
    if (!*m_job) return;
    const ConversionJob job = **m_job;
    // Each run gets its own token, including a resumed one, so a stop or a late report from an
    // earlier run cannot affect this one.
    auto cancellation = ConversionCancellation::make();
    m_cancellation = cancellation;
    // The first step shown comes from the job, so a resumed run opens at the step it still has to
    // do.
    publish(m_conversionPhase,
            ConversionPhase(PhaseRunning{ConversionProgress{job.nextStep().value_or(ConversionStep::finish), {}, {}}}));
    publish(m_stepStartedAt, m_clock->now());
    watchWhileConverting();

    const std::string reason =
        "Converting " + job.originalName + " to " + std::string(formatName(job.targetFormat));
    const std::optional<ConversionStore> store = m_store;

    // Called by the engine during the run. The job goes to the main thread for display and is then
    // written to the store; a failed write is thrown back to the engine, so the run does not go on
    // unrecorded.
    ConversionEngine::Save save = [published = m_steps.toMain([this](ConversionJob saved) { publish(m_job, std::move(saved)); }),
                                   store](const ConversionJob& saved) {
        published(saved);
        if (!store) return;
        try {
            store->save(saved);
        } catch (const std::exception& error) {
            throw GrowError(std::string(kSaveDuringRun) + failureText(error));
        }
    };
    // Reports carry this run's token, which record() compares with the one in force before using
    // them.
    ConversionEngine::Progress progress = m_steps.toMain(
        [this, cancellation](ConversionProgress report) { record(report, cancellation); });

    using Outcome = std::variant<ConversionJob, GrowError>;
    offMainThread<Outcome>(
        [engine = m_engine, authorizer = m_authorizer, snapshots = m_snapshots, job, cancellation, reason,
         holdActivity = m_holdActivity, save = std::move(save), progress = std::move(progress)]() -> Outcome {
            // Released before the outcome is handed over.
            Activity activity = holdActivity(reason);
            // Only a starting value, needed because the variant must hold something; both the
            // return and the catch below replace it.
            Outcome outcome = GrowError::cancelled();
            try {
                outcome = engine->run(job, *authorizer, snapshots, cancellation, save, progress);
            } catch (const std::exception& error) {
                outcome = asGrowError(error);
            }
            activity.reset();
            return outcome;
        },
        [self = shared_from_this()](Outcome outcome) { self->finishRun(std::move(outcome)); });
}

void PartitioningModel::finishRun(std::variant<ConversionJob, GrowError> outcome) {
    // Dropped first, so progress still on its way is ignored by record() and quitMustWait() no
    // longer sees a conversion.
    m_cancellation.reset();
    m_watcher.cancel();
    m_watcher = BackgroundTask();
    publish(m_stepStartedAt, std::nullopt);
    withdrawPassword();

    if (auto* finished = std::get_if<ConversionJob>(&outcome)) {
        const ConversionJob job = *finished;
        // The job and the finished phase stay published after the record is cleared, so the result
        // can be shown until dismissConversion.
        publish(m_job, job);
        if (m_store) {
            try {
                // Saving no job clears the record, so the conversion is not offered again at the
                // next start.
                m_store->save(std::nullopt);
            } catch (const std::exception&) {
                // The conversion is done; a record left behind loads as a
                // finished job that can only be dismissed.
            }
        }
        publish(m_conversionPhase, ConversionPhase(PhaseFinished{}));
        const std::string target(formatName(job.targetFormat));
        notice(job.originalName + " is now " + target);
        (void)m_notifier->post("done", job.newName.value_or(job.originalName) + " is now " + target,
                               "Every file was copied and checked.", kNoticeDelay);
    } else {
        const std::string text = std::get<GrowError>(outcome).description();
        // A stop the user asked for pauses without text or notification. Any other failure pauses
        // with its reason and posts it. Both keep the job, so it can be resumed.
        if (isCancellation(text)) {
            publish(m_conversionPhase, ConversionPhase(PhasePaused{}));
        } else {
            publish(m_conversionPhase, ConversionPhase(PhasePaused{text}));
            const std::string name = *m_job ? (*m_job)->originalName : std::string("the disk");
            (void)m_notifier->post("paused", "Converting " + name + " paused", text, kNoticeDelay);
        }
    }
    refresh();
}

void PartitioningModel::withdrawPassword() { (void)m_notifier->cancel(kPasswordID); }

void PartitioningModel::record(const ConversionProgress& progress,
                               const std::shared_ptr<ConversionCancellation>& cancellation) {
    // Drops reports that come after the run has ended or that belong to an earlier run; they would
    // otherwise put a paused or finished conversion back to running.
    if (!m_cancellation || m_cancellation != cancellation || !*m_conversionPhase) return;
    const auto* running = std::get_if<PhaseRunning>(&**m_conversionPhase);
    if (running == nullptr) return;
    // The start time moves only when the step changes, so repeated reports within one step do not
    // restart its clock.
    if (progress.step != running->progress.step) {
        publish(m_stepStartedAt, m_clock->now());
        // Handed to the notifier here, in call order: its own queue keeps a
        // withdrawal from overtaking an earlier post.
        withdrawPassword();
        // The reminder is posted with a delay on entering this step. The next change of step, or
        // the end of the run, withdraws it.
        if (progress.step == ConversionStep::grow) {
            const std::string name = *m_job ? (*m_job)->originalName : std::string("the disk");
            (void)m_notifier->post(kPasswordID, "Enter your password to finish",
                                   "The system is waiting for your password to finish converting " + name + ".",
                                   kPasswordDelay);
        }
    }
    publish(m_conversionPhase, ConversionPhase(PhaseRunning{progress}));
}

void PartitioningModel::watchWhileConverting() {
    m_watcher = m_steps.start([alive = m_steps.lifetime(), pass = m_steps.toMain([this] { watchPass(); }),
                               clock = m_clock](std::stop_token stop) {
        while (!stop.stop_requested()) {
            // A sleep cut short still ends its pass; the pass itself sees
            // that the run is over.
            clock->sleepFor(kWatchSeconds, stop);
            // Checked after each sleep, because the model may have gone in the meantime and no
            // pass should be sent to it then.
            if (alive.ended()) return;
            pass();
        }
    });
}

void PartitioningModel::watchPass() {
    // A pass already on its way when the run ends arrives here and does nothing.
    if (!*m_conversionPhase || !std::holds_alternative<PhaseRunning>(**m_conversionPhase)) return;
    publish(m_power, m_powerSource());
    refresh();
}

std::optional<std::string> PartitioningModel::powerProblem() const {
    const PowerStatus& power = *m_power;
    // An unknown charge is no problem, and neither is one exactly at the limit. The answer rests
    // on the last published power status, so refreshPower() should come first if that may be old.
    if (power.onBattery && power.percent && *power.percent < kLowBatteryPercent)
        return "Plug in your computer first. It’s at " + std::to_string(*power.percent) + "%, and converting takes hours.";
    return std::nullopt;
}

void PartitioningModel::resumeConversion() {
    // Runs the job as last published, through the same path as a new conversion. The record
    // already exists, so nothing is saved beforehand.
    if (*m_job && !isBusy()) runConversion();
}

void PartitioningModel::undoConversion() {
    // Undo needs a job that can still be put back, and nothing else running.
    if (!*m_job || !(*m_job)->isUndoable() || isBusy()) return;
    const ConversionJob job = **m_job;
    publish(m_working, "Putting " + job.originalName + " back…");
    offMainThread<std::optional<std::string>>(
        [engine = m_engine, authorizer = m_authorizer, snapshots = m_snapshots, job]() -> std::optional<std::string> {
            try {
                engine->undo(job, *authorizer, snapshots);
                return std::nullopt;
            } catch (const std::exception& error) {
                return failureText(error);
            }
        },
        [self = shared_from_this(), job](std::optional<std::string> failure) {
            self->publish(self->m_working, std::nullopt);
            if (failure) {
                // After a failure or a cancellation the job and its phase stay, so the undo can be
                // tried again or the conversion resumed.
                if (!isCancellation(*failure)) self->publish(self->m_error, std::move(*failure));
            } else {
                self->publish(self->m_job, std::nullopt);
                self->publish(self->m_conversionPhase, std::nullopt);
                if (self->m_store) {
                    try {
                        self->m_store->save(std::nullopt);
                    } catch (const std::exception&) {
                        // The partition is back; a record left behind loads
                        // as a paused job whose undo finds nothing to do.
                    }
                }
                self->notice(job.originalName + " is back as it was");
            }
            self->refresh();
        });
}

void PartitioningModel::dismissConversion() {
    // Only a finished conversion can be dismissed. A paused one keeps its job, which resuming and
    // undoing both need.
    if (*m_conversionPhase && std::holds_alternative<PhaseFinished>(**m_conversionPhase)) {
        publish(m_job, std::nullopt);
        publish(m_conversionPhase, std::nullopt);
    }
}

// Quitting.

bool PartitioningModel::quitMustWait() const {
    // An action under way always holds up quitting. A conversion does so only while its token
    // reports that the disk is changing; at other moments it can be stopped.
    if (m_working->has_value()) return true;
    return m_cancellation && m_cancellation->diskChanging();
}

// Shows the reason and returns false, which callers pass on directly as the answer to the quit. It
// does not wait for the alert to be closed.
bool PartitioningModel::explainQuitMustWait() {
    PartitioningAlerts::Alert alert;
    // The conversion is named only when no other action is working. A job may sit paused while an
    // action changes some other disk, and the general text covers that.
    if (!*m_working && *m_job) {
        alert.message = "Dravik is changing " + (*m_job)->originalName + "’s partitions";
        alert.informativeText = "Quit once this step is done, in a minute or two.";
    } else {
        alert.message = "Dravik is changing a disk";
        alert.informativeText = "Quit once it’s done.";
    }
    alert.buttons = {"OK"};
    m_alerts->show(std::move(alert), [](std::size_t) {});
    return false;
}

// Calls answer at once when there is nothing to ask, otherwise after the user has pressed a
// button. True means the quit may go ahead.
void PartitioningModel::confirmQuit(std::function<void(bool)> answer) {
    if (quitMustWait()) return answer(explainQuitMustWait());
    if (!*m_conversionPhase || !std::holds_alternative<PhaseRunning>(**m_conversionPhase) || !*m_job)
        return answer(true);
    const ConversionJob& job = **m_job;
    PartitioningAlerts::Alert alert{
        .message = "Stop converting " + job.originalName + "?",
        .informativeText = job.isUndoable()
                               ? "Every file is still in the old section. Carry on next time you open Dravik."
                               : "Some files are already only in the new section. Carry on next time you open Dravik.",
        .buttons = {"Stop and Quit", "Keep Converting"},
    };
    m_alerts->show(std::move(alert), [self = shared_from_this(), answer = std::move(answer)](std::size_t button) {
        // Button 0 is Stop and Quit, so this index depends on the order of the buttons above.
        if (button != 0) return answer(false);
        // The job stays in its record and comes back paused next time.
        if (self->m_cancellation) self->m_cancellation->cancel();
        // Asked again because the run went on behind the alert and may have begun changing the
        // disk. The quit is then refused, though the conversion has already been told to stop.
        if (self->quitMustWait()) return answer(self->explainQuitMustWait());
        answer(true);
    });
}

}  // namespace dravik
