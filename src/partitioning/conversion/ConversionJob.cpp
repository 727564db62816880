/*
 * Works out from the last finished step what a conversion does next and whether it can be put
 * back, and translates the job to and from its JSON record. The decisions rest on the numeric
 * order of the steps, which is also the stored form, so renumbering them would change the meaning
 * of existing records. Writer and reader name the same keys and have to be changed together.
 */
#include "partitioning/conversion/ConversionJob.h"

#include "core/json/JsonCoding.h"

namespace dravik {

// The range is checked before the cast, so no value outside the enumeration gets into a job. The
// upper bound is a literal and has to follow when a step is added.
std::optional<ConversionStep> conversionStep(std::int64_t raw) {
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<ConversionStep>(raw);
}

bool remountsDisk(ConversionStep step) {
    return step == ConversionStep::makeRoom || step == ConversionStep::removeOld || step == ConversionStep::grow;
}

std::string_view formatName(std::optional<NewPartitionFormat> target) {
    return displayName(target.value_or(NewPartitionFormat::exfat));
}

std::string ConversionJob::title(ConversionStep step) const {
    switch (step) {
        case ConversionStep::makeRoom: return "Making room";
        case ConversionStep::copy: return "Copying files";
        case ConversionStep::verify: return "Checking every file";
        case ConversionStep::removeOld: return "Removing the old section";
        case ConversionStep::grow: return "Growing " + std::string(formatName(targetFormat)) + " to fill the disk";
        case ConversionStep::finish: return "Finishing up";
    }
    return {};
}

std::optional<ConversionStep> ConversionJob::nextStep() const {
    if (!finished) return ConversionStep::makeRoom;
    // After copy (1) this gives verify (2). After finish the sum is 6, which conversionStep turns
    // into nothing, and that marks the end.
    return conversionStep(rawValue(*finished) + 1);
}

bool ConversionJob::isUndoable() const {
    const bool early = !finished || *finished <= ConversionStep::verify;
    // The step alone isn't enough: removingOld is saved before the removal's first change, while
    // the last finished step is still verify. Comparing with true lets an absent flag count the
    // same as false.
    return early && deletedOriginals != true && removingOld != true;
}

void to_json(Json& j, const ConversionJob& job) {
    json::ObjectWriter w(j);
    w.put("id", job.id);
    w.put("sourceUUID", job.sourceUUID);
    w.put("targetUUID", job.targetUUID);
    w.put("sourceFormat", job.sourceFormat);
    w.put("originalName", job.originalName);
    w.put("shrinkTo", job.shrinkTo);
    w.put("totalBytes", job.totalBytes);
    if (job.finished) w.put("finished", rawValue(*job.finished));
    w.put("lostTags", job.lostTags);
    w.put("lostDetails", job.lostDetails);
    w.put("newName", job.newName);
    w.put("startedAt", job.startedAt);
    w.put("targetFormat", job.targetFormat);
    w.put("inRounds", job.inRounds);
    w.put("deletedOriginals", job.deletedOriginals);
    w.put("removingOld", job.removingOld);
}

void from_json(const Json& j, ConversionJob& job) {
    json::ObjectReader r(j);
    // Filled separately and moved into `job` at the end, so a field that throws leaves the
    // caller's job unchanged.
    ConversionJob read;
    r.required("id", read.id);
    r.required("sourceUUID", read.sourceUUID);
    r.optional("targetUUID", read.targetUUID);
    r.required("sourceFormat", read.sourceFormat);
    r.required("originalName", read.originalName);
    r.required("shrinkTo", read.shrinkTo);
    r.required("totalBytes", read.totalBytes);
    std::optional<std::int64_t> finished;
    r.optional("finished", finished);
    if (finished) {
        read.finished = conversionStep(*finished);
        // An unknown number has to be an error: left empty, it would read as no step finished, and
        // nextStep would start again at makeRoom.
        if (!read.finished) throw json::DecodeError("no step " + std::to_string(*finished)).within("finished");
    }
    r.required("lostTags", read.lostTags);
    r.optional("lostDetails", read.lostDetails);
    r.optional("newName", read.newName);
    r.required("startedAt", read.startedAt);
    r.optional("targetFormat", read.targetFormat);
    r.optional("inRounds", read.inRounds);
    r.optional("deletedOriginals", read.deletedOriginals);
    r.optional("removingOld", read.removingOld);
    job = std::move(read);
}

std::string encodeConversionRecord(const ConversionJob& job) { return json::encodeStandard(job); }

ConversionJob decodeConversionRecord(std::string_view text) {
    // Has to be in place before the decode below reads startedAt, which the record holds as
    // seconds since 2001.
    json::DateStrategyScope seconds(json::DateStrategy::secondsSinceReferenceDate);
    ConversionJob job;
    json::decode(json::parse(text), job);
    return job;
}

}  // namespace dravik
