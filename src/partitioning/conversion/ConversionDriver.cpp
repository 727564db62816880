/*
 * Carries a conversion job from step to step and saves it after each one, so that a later run goes
 * on after the last step finished. run() hands a copy of the job to a Driver, whose loop asks the
 * job for its next step, reports it and runs it. The check of the copy leaves a fingerprint of the
 * source in the driver, which the removal of the originals then receives. Differences found by
 * that check send the job back to copying.
 */
#include <exception>
#include <system_error>

#include "exfatgrow/BlockStore.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/DiskAuthorizer.h"
#include "partitioning/conversion/ConversionDriver.h"
#include "partitioning/conversion/TreeCopier.h"

namespace dravik::FormatConversion {
namespace {

constexpr const char* kAsksPassword = "The system asks for your password to change the disk";

// One run of the driver over one job: the job it carries and the source
// fingerprint of this run's check.
class Driver {
public:
    // Operations, authorizer, snapshots and save are kept as references, so a Driver must not
    // outlive the call that made it. m_movedFiles reads m_job.id, so m_job must stay declared
    // before it.
    Driver(const Operations& operations, ConversionJob job, DiskAuthorizer& authorizer, const std::string& snapshots,
           const std::shared_ptr<ConversionCancellation>& cancellation, const SaveJob& save,
           const ReportProgress& progress)
        : m_operations(operations),
          m_job(std::move(job)),
          m_authorizer(authorizer),
          m_snapshots(snapshots),
          m_cancellation(cancellation),
          m_save(save),
          m_progress(progress ? progress : ReportProgress([](const ConversionProgress&) {})),
          m_movedFiles(MovedFiles::forJob(m_job.id, snapshots)) {}

    ConversionJob run() {
        try {
            return steps();
        } catch (const std::exception&) {
            // While the originals are still on the source (up to removeOld),
            // it is made writable again; the failure goes on as it came.
            const auto next = m_job.nextStep();
            // A check that found differences has already set the job back to makeRoom, so its next
            // step is copy and the source is remounted in that case too.
            if (next && *next <= ConversionStep::removeOld) m_operations.remountWritable(m_job.sourceUUID);
            throw;
        }
    }

private:
    ConversionJob steps() {
        ConversionStep step = ConversionStep::makeRoom;
        bool checkStop = true;
        if (!m_job.finished) {
            report(ConversionStep::makeRoom, kAsksPassword);
            const Located source = m_operations.locate(m_job.sourceUUID);
            // Access is asked for before the first step, so a failure here comes before this run
            // has changed any partition.
            m_authorizer.checkAccess(rawDevicePath(source.disk));
        } else if (*m_job.finished == ConversionStep::finish) {
            // The job is saved as finished before its moved-files record is removed, so a run cut
            // short between the two leaves the record for this call to clear.
            m_movedFiles.remove();
            return m_job;
        } else {
            step = *m_job.nextStep();
            checkStop = step == ConversionStep::copy || step == ConversionStep::verify;
        }
        for (;;) {
            // Once the copy is verified the loop itself no longer looks at the stop. A stop can
            // still end the later steps from within: grow and finish call beginDiskChange(), which
            // throws when the flag is set, and removeOld() gets the cancellation.
            if (checkStop) m_cancellation->throwIfCancelled();
            report(step, std::nullopt);
            runStep(step);
            // Set and saved only after the step is through. A run cut short during copy still has
            // makeRoom as its last finished step, so the next run starts with copy again.
            m_job.finished = step;
            m_save(m_job);
            if (step == ConversionStep::finish) {
                m_movedFiles.remove();
                return m_job;
            }
            step = *m_job.nextStep();
            checkStop = step == ConversionStep::copy || step == ConversionStep::verify;
        }
    }

    void runStep(ConversionStep step) {
        const bool fromExFAT = m_job.sourceFormat == PartitionFormat::exfat;
        switch (step) {
            case ConversionStep::makeRoom: {
                // The guard needs a name: an unnamed one would be destroyed at the end of this
                // line and clear the mark before the work starts.
                const auto change = m_cancellation->beginDiskChange();
                // The new partition's UUID goes into the job, and the save after this step keeps
                // it; copying and checking find the target by it.
                m_job.targetUUID = fromExFAT ? m_operations.makeRoomInFront(m_job, m_authorizer, m_snapshots, m_progress)
                                             : m_operations.makeRoom(m_job, m_authorizer, m_cancellation, m_progress);
                return;
            }
            case ConversionStep::copy:
                m_operations.requireOneVolume(m_job);
                // An unset inRounds counts as a single pass. Copying in rounds also gets the save
                // function and the moved-files record, because it deletes originals along the way.
                m_job.lostDetails = m_job.inRounds == true
                                        ? copyInRounds(m_operations, m_job, m_authorizer, m_snapshots, m_movedFiles,
                                                       m_cancellation, m_save, m_progress)
                                        : copyOnce();
                return;
            case ConversionStep::verify: check(); return;
            case ConversionStep::removeOld:
                // The fingerprint isn't part of the saved job, so a run that carries on after
                // verify starts without one. If the new check finds differences it throws, and
                // removeOld() isn't reached.
                if (!m_fingerprint && mayCheckAgain()) {
                    report(ConversionStep::verify, std::nullopt);
                    check();
                    report(ConversionStep::removeOld, std::nullopt);
                }
                removeOld(m_operations, m_job, m_fingerprint, *m_cancellation, m_save, m_progress);
                return;
            case ConversionStep::grow:
                // Only grow() is given the authorizer, so only that direction announces the
                // password.
                if (fromExFAT) {
                    const auto change = m_cancellation->beginDiskChange();
                    growForward(m_operations, m_job);
                } else {
                    report(ConversionStep::grow, kAsksPassword);
                    const auto change = m_cancellation->beginDiskChange();
                    grow(m_operations, m_job, m_authorizer, m_snapshots);
                }
                return;
            case ConversionStep::finish: {
                const auto change = m_cancellation->beginDiskChange();
                finish(m_operations, m_job);
                return;
            }
        }
    }

    // The whole tree in one pass, flushed to the target's medium before the
    // step counts as done.
    std::int64_t copyOnce() {
        // The job knows its partitions by UUID and looks them up each time, as device names can
        // change when a disk is reconnected.
        const std::string source = m_operations.mount(m_operations.locate(m_job.sourceUUID).partition);
        const std::string target = m_operations.mount(m_operations.locate(m_job.targetUUID).partition);
        TreeCopier copier(source, target, m_job.totalBytes, {}, m_cancellation, m_progress,
                          m_operations.services().clock());
        copier.copyVolume();
        flushVolume(target);
        return copier.lostDetails;
    }

    // A carried-on removal checks the copy again, unless the source is gone
    // or its removal had begun.
    bool mayCheckAgain() const {
        try {
            return !isHalfRemoved(m_operations, m_job, m_operations.locate(m_job.sourceUUID));
        } catch (const GrowError&) {
            return false;
        }
    }

    // On success keeps the fingerprint for removeOld. On a mismatch it deletes the differing
    // copies, sets the job back to makeRoom, saves that and throws, so the next run copies again
    // before it checks.
    void check() {
        try {
            const CopyComparison comparison = verify(m_operations, m_job, *m_cancellation, m_progress);
            m_job.lostTags = comparison.lostTags;
            m_fingerprint = comparison.fingerprint;
        } catch (const CopyMismatch& mismatch) {
            discard(mismatch);
            m_job.finished = ConversionStep::makeRoom;
            m_save(m_job);
            throw GrowError(mismatch.description());
        }
    }

    // The copies that differ go, so that carrying on copies them again.
    void discard(const CopyMismatch& mismatch) const {
        std::string target;
        std::string source;
        // Both volumes must be mounted before any copy is deleted; if either can't be, all copies
        // stay.
        try {
            target = m_operations.mount(m_operations.locate(m_job.targetUUID).partition);
            source = m_operations.mount(m_operations.locate(m_job.sourceUUID).partition);
        } catch (const GrowError&) {
            return;  // the next copy replaces what differs anyway
        } catch (const std::system_error&) {  // diskutil could not be started
            return;
        }
        // In rounds some originals may already be gone from the source, so the record of moved
        // files goes along with the mismatched paths.
        const MovedFiles::Map moved = m_job.inRounds == true ? m_movedFiles.load() : MovedFiles::Map{};
        discardMismatchedCopies(mismatch.paths(), target, source, moved);
    }

    void report(ConversionStep step, std::optional<std::string> detail) const {
        m_progress({step, std::nullopt, std::move(detail)});
    }

    const Operations& m_operations;
    ConversionJob m_job;
    DiskAuthorizer& m_authorizer;
    const std::string& m_snapshots;
    std::shared_ptr<ConversionCancellation> m_cancellation;
    const SaveJob& m_save;
    ReportProgress m_progress;  // never empty: the steps call it unchecked
    MovedFiles m_movedFiles;
    // Empty at the start of every run, until check() succeeds.
    std::optional<SourceFingerprint> m_fingerprint;
};

}  // namespace

// Works on a copy of `job`. When this throws, the progress made is known only through what `save`
// was given.
ConversionJob run(const Operations& operations, const ConversionJob& job, DiskAuthorizer& authorizer,
                  const std::string& snapshots, const std::shared_ptr<ConversionCancellation>& cancellation,
                  const SaveJob& save, const ReportProgress& progress) {
    return Driver(operations, job, authorizer, snapshots, cancellation, save, progress).run();
}

}  // namespace dravik::FormatConversion
