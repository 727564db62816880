// The conversion job: its steps, titles, next step, undo rule and record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/json/JsonCoding.h"
#include "partitioning/conversion/ConversionJob.h"

namespace dravik {
namespace {

// Holds a conversion job to its JSON record and to the rules derived from its fields. One builder
// sets only what a record requires, the other fills the optional fields too, and the record tests
// encode these jobs, edit the text and decode it again. Records made by minimalWith start from a
// valid one, so a refusal can be traced to the edit. The step tests set fields directly and ask
// the job for titles, the next step and whether it can still be undone. The id is fixed so that it
// can be compared as text.
constexpr const char* kId = "0D15C0DE-F1A1-4E00-8000-000000000001";

// Leaves the optional fields unset. The slash and quotes in the name need correct JSON escaping,
// and the fractional start time must survive as the same double.
ConversionJob minimalJob() {
    ConversionJob job;
    job.id = *Uuid::parse(kId);
    job.sourceUUID = "6F1C2A60-1111-4A4A-9C9C-0123456789AB";
    job.sourceFormat = PartitionFormat::apfs;
    job.originalName = "Photos / 2024 \"raw\"";
    job.shrinkTo = 131'426'418'688;
    job.totalBytes = 0;
    job.startedAt = Date::sinceReferenceDate(787'654'321.123456789);
    return job;
}

// Picks values that a careless encoding would change: the 64-bit limits are lost if they pass
// through a double, 9'000'000'000 doesn't fit in 32 bits, and the name isn't ASCII. The 0 and the
// false flags must come back as set, not as absent.
ConversionJob fullJob() {
    ConversionJob job = minimalJob();
    job.targetUUID = "A0B1C2D3-0000-4000-8000-FFFFFFFFFFFF";
    job.sourceFormat = PartitionFormat::exfat;
    job.totalBytes = INT64_MAX;
    job.shrinkTo = INT64_MIN;
    job.finished = ConversionStep::verify;
    job.lostTags = 9'000'000'000;
    job.lostDetails = 0;
    job.newName = "Ünïcode ✓";
    job.targetFormat = NewPartitionFormat::hfs;
    job.inRounds = true;
    job.deletedOriginals = false;
    job.removingOld = false;
    return job;
}

TEST(ConversionJob, RoundTripsEveryFieldExactly) {
    for (const ConversionJob& job : {minimalJob(), fullJob()}) {
        const std::string text = encodeConversionRecord(job);
        // The record stays on a single line, whatever the job holds.
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        EXPECT_EQ(decodeConversionRecord(text), job) << text;
    }
    // Changing any one field makes the jobs differ.
    ConversionJob other = fullJob();
    // Guards the round trip above: if == skipped this field, losing it in the record would go
    // unnoticed there.
    other.removingOld = true;
    EXPECT_NE(other, fullJob());
}

TEST(ConversionJob, MinimalRecordHoldsExactlyTheRequiredKeysAsStoredTypes) {
    const auto object = nlohmann::json::parse(encodeConversionRecord(minimalJob()));
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
        // Unset fields are left out of the record, not written as null.
        EXPECT_FALSE(value.is_null()) << key;
    }
    std::sort(keys.begin(), keys.end());
    // lostTags is here though minimalJob never sets it: it is required, so its default is written
    // too.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "lostTags", "originalName", "shrinkTo", "sourceFormat",
                                              "sourceUUID", "startedAt", "totalBytes"}));
    EXPECT_EQ(object["id"], kId);
    EXPECT_EQ(object["sourceFormat"], "apfs");
    EXPECT_TRUE(object["startedAt"].is_number_float());
    EXPECT_EQ(object["startedAt"].get<double>(), 787'654'321.123456789);

    const auto full = nlohmann::json::parse(encodeConversionRecord(fullJob()));
    // Steps are stored by number, formats by name; verify is the third step, counted from 0.
    EXPECT_EQ(full["finished"], 2);
    EXPECT_EQ(full["targetFormat"], "hfs");
    EXPECT_EQ(full["deletedOriginals"], false);
    // The eight required keys and the eight optional ones.
    EXPECT_EQ(full.size(), 16u);
}

// Edits the parsed object and dumps it again, so the result is always well-formed JSON and only
// the decoder's own rules can refuse it.
std::string minimalWith(const std::function<void(nlohmann::json&)>& change) {
    auto object = nlohmann::json::parse(encodeConversionRecord(minimalJob()));
    change(object);
    return object.dump();
}

TEST(ConversionJob, ReadsNullsAsAbsentIgnoresUnknownKeysAndTakesLowercaseIds) {
    const ConversionJob job = decodeConversionRecord(minimalWith([](nlohmann::json& j) {
        j["id"] = "0d15c0de-f1a1-4e00-8000-000000000001";
        // All eight optional keys. The comparison with minimalJob below fails if a null turns into
        // 0, false or an empty text instead of absent.
        for (const char* key : {"targetUUID", "finished", "lostDetails", "newName", "targetFormat", "inRounds",
                                "deletedOriginals", "removingOld"})
            j[key] = nullptr;
        // A key the decoder doesn't know must not make the record unreadable.
        j["futureField"] = {1, 2, 3};
    }));
    EXPECT_EQ(job, minimalJob());
    // No target is exFAT.
    EXPECT_EQ(job.title(ConversionStep::grow), "Growing exFAT to fill the disk");
}

TEST(ConversionJob, RefusesAnyRecordThatIsNotWholeAndValid) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::string valid = encodeConversionRecord(minimalJob());
    // Nothing is converted or rounded to fit: 1.5 is no step, "2" no number, 1 no flag, and format
    // names must match in case. Steps end at 5, so 6 is refused. 2^63 is one more than the largest
    // signed 64-bit value. A null counts as absent, which a required key such as originalName
    // can't be.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"an array", "[" + valid + "]"},
        {"finished 6", minimalWith([](auto& j) { j["finished"] = 6; })},
        {"finished -1", minimalWith([](auto& j) { j["finished"] = -1; })},
        {"finished 1.5", minimalWith([](auto& j) { j["finished"] = 1.5; })},
        {"finished as text", minimalWith([](auto& j) { j["finished"] = "2"; })},
        {"shrinkTo 2^63", minimalWith([](auto& j) { j["shrinkTo"] = 9223372036854775808ULL; })},
        {"shrinkTo 1e300", minimalWith([](auto& j) { j["shrinkTo"] = 1e300; })},
        {"totalBytes as text", minimalWith([](auto& j) { j["totalBytes"] = "12"; })},
        {"lostTags missing", minimalWith([](auto& j) { j.erase("lostTags"); })},
        {"id missing", minimalWith([](auto& j) { j.erase("id"); })},
        {"id not a UUID", minimalWith([](auto& j) { j["id"] = "not-a-uuid"; })},
        {"unknown source format", minimalWith([](auto& j) { j["sourceFormat"] = "zfs"; })},
        {"source format in capitals", minimalWith([](auto& j) { j["sourceFormat"] = "APFS"; })},
        {"target format fat", minimalWith([](auto& j) { j["targetFormat"] = "fat"; })},
        {"startedAt as text", minimalWith([](auto& j) { j["startedAt"] = "2025-01-01T00:00:00Z"; })},
        {"inRounds as number", minimalWith([](auto& j) { j["inRounds"] = 1; })},
        {"originalName null", minimalWith([](auto& j) { j["originalName"] = nullptr; })},
    };
    // One exception type covers syntax, type, range and missing keys, so a caller has a single
    // thing to catch.
    for (const auto& c : cases) EXPECT_THROW(decodeConversionRecord(c.text), json::DecodeError) << c.name;
}

TEST(ConversionJob, StepsTitlesAndRemounts) {
    ConversionJob job = minimalJob();
    job.targetFormat = NewPartitionFormat::apfs;
    const std::vector<std::pair<ConversionStep, std::string>> titles = {
        {ConversionStep::makeRoom, "Making room"},
        {ConversionStep::copy, "Copying files"},
        {ConversionStep::verify, "Checking every file"},
        {ConversionStep::removeOld, "Removing the old section"},
        {ConversionStep::grow, "Growing APFS to fill the disk"},
        {ConversionStep::finish, "Finishing up"},
    };
    for (const auto& [step, title] : titles) EXPECT_EQ(job.title(step), title);
    // Only the grow title names the target, so it is the one checked again with another format.
    job.targetFormat = NewPartitionFormat::fat32;
    EXPECT_EQ(job.title(ConversionStep::grow), "Growing MS-DOS (FAT32) to fill the disk");

    std::vector<ConversionStep> remounting;
    for (ConversionStep step : kAllConversionSteps)
        if (remountsDisk(step)) remounting.push_back(step);
    EXPECT_EQ(remounting, (std::vector{ConversionStep::makeRoom, ConversionStep::removeOld, ConversionStep::grow}));
    // Raw values run from 0 to 5; anything outside gives nullopt instead of an invalid enum value.
    EXPECT_EQ(conversionStep(0), ConversionStep::makeRoom);
    EXPECT_EQ(conversionStep(5), ConversionStep::finish);
    EXPECT_EQ(conversionStep(6), std::nullopt);
    EXPECT_EQ(conversionStep(-1), std::nullopt);
}

TEST(ConversionJob, NextStepAndUndoRule) {
    struct Case {
        std::optional<ConversionStep> finished;
        std::optional<bool> deletedOriginals;
        std::optional<bool> removingOld;
        std::optional<ConversionStep> next;
        bool undoable;
    };
    using S = ConversionStep;
    // The next step follows from finished alone. Undo ends when removeOld is finished, when
    // originals were deleted, or as soon as removal has begun, even if no step is marked finished.
    // A flag stored as false acts like an absent one.
    const std::vector<Case> cases = {
        {std::nullopt, {}, {}, S::makeRoom, true},
        {S::makeRoom, {}, {}, S::copy, true},
        {S::copy, {}, {}, S::verify, true},
        {S::verify, {}, {}, S::removeOld, true},
        {S::removeOld, {}, {}, S::grow, false},
        {S::grow, {}, {}, S::finish, false},
        {S::finish, {}, {}, std::nullopt, false},
        {S::copy, true, {}, S::verify, false},
        {S::copy, false, {}, S::verify, true},  // written as false by another writer
        {std::nullopt, {}, true, S::makeRoom, false},
        {S::verify, false, false, S::removeOld, true},
    };
    for (const auto& c : cases) {
        ConversionJob job = minimalJob();
        job.finished = c.finished;
        job.deletedOriginals = c.deletedOriginals;
        job.removingOld = c.removingOld;
        // Only labels a failure; -1 stands for no finished step.
        const int raw = c.finished ? rawValue(*c.finished) : -1;
        EXPECT_EQ(job.nextStep(), c.next) << raw;
        EXPECT_EQ(job.isUndoable(), c.undoable) << raw;
    }
}

}  // namespace
}  // namespace dravik
