// The conversion record on disk: durable saves in order, reads that never
// change or follow anything, and unreadable records kept for a person.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>

#include "FaultFs.h"
#include "TempTree.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/PartitioningPaths.h"
#include "partitioning/conversion/ConversionStore.h"

namespace dravik {
namespace {

using test::FaultFs;
using test::TempTree;

// Saves, loads and removes conversion records in a TempTree and checks both the job that comes
// back and what is left in the folder. FaultFs logs the store's file operations while it lives and
// can make chosen ones fail, which shows the order of writes and flushes and the state after an
// error. This job is the record saved in the tests; a second one, differing only in name, sits
// behind links to reveal whether one was followed. Unreadable records come from a table of makers,
// each run in its own tree.
ConversionJob sampleJob() {
    ConversionJob job;
    job.id = *Uuid::parse("70AE5D6F-9524-4C11-8D5E-2B6A0A3C9F10");
    job.sourceUUID = "5E1F0000-AAAA-4BBB-8CCC-DDDDDDDDDDDD";
    job.sourceFormat = PartitionFormat::hfs;
    job.originalName = "Archive";
    job.shrinkTo = 500'000'000'000;
    job.totalBytes = 321'000'000'000;
    job.finished = ConversionStep::copy;
    job.startedAt = Date::sinceReferenceDate(787'000'000.25);
    job.targetFormat = NewPartitionFormat::exfat;
    return job;
}

// A valid record that a followed link would show or have overwritten.
ConversionJob otherJob() {
    ConversionJob job = sampleJob();
    job.originalName = "Elsewhere";
    return job;
}

// Binary, so the text compares byte for byte. A file that can't be opened gives an empty string,
// not a failure.
std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Sorted because directory order is unspecified. Hidden names are listed too, so a temporary copy
// left behind shows up in the comparisons.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Uses lstat, so a link would show its own mode and not its target's; the mask drops the file type
// and keeps the permission bits.
std::uint32_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The writes, syncs, renames and removals in the record's folder, in order.
std::vector<std::string> folderLog(const FaultFs& faults, const std::string& folder) {
    std::vector<std::string> lines;
    for (const auto& line : faults.log()) {
        const bool changes = line.starts_with("write ") || line.starts_with("sync ") || line.starts_with("rename ") ||
                             line.starts_with("remove ");
        // Other operations, and changes outside the folder, are dropped so that tests can compare
        // the whole list.
        if (changes && line.find(folder) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

TEST(ConversionStore, SavesIntoAMissingFolderAndReadsTheJobBack) {
    TempTree tree;
    // Neither support nor Partitioning exists yet, so the save has to create both levels.
    const std::string folder = tree.path("support/Partitioning");
    const ConversionStore store(folder + "/conversion.json");
    // A missing record is a normal state, not an error.
    EXPECT_EQ(store.load(), std::nullopt);

    store.save(sampleJob());
    EXPECT_EQ(store.load(), sampleJob());
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"conversion.json"});
    // Both the created folder and the record are open to their owner only.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(store.url()), 0600u);

    // The second save goes over an existing, readable record and replaces it.
    ConversionJob later = sampleJob();
    later.finished = ConversionStep::verify;
    later.lostTags = 3;
    store.save(later);
    EXPECT_EQ(store.load(), later);

    EXPECT_EQ(ConversionStore::standard().url(), PartitioningPaths::conversionURL());
}

TEST(ConversionStore, SavesInDurableOrder) {
    TempTree tree;
    const std::string folder = tree.makeDir("Partitioning");
    const ConversionStore store(folder + "/conversion.json");
    // No fault is set, so this one only records.
    FaultFs faults;
    store.save(sampleJob());
    const auto lines = folderLog(faults, folder);
    // The temporary copy is written and synced, renamed over the record,
    // then the record and its folder are flushed.
    const auto at = [&](auto predicate) {
        // Gives the index of the first match, or the list's size if there is none; a missing line
        // then fails one of the order checks below.
        return std::find_if(lines.begin(), lines.end(), predicate) - lines.begin();
    };
    // The write is logged under the record's final path, though the bytes go to the temporary
    // copy.
    const auto write = at([&](const std::string& l) { return l == "write " + store.url(); });
    const auto tempSync = at([&](const std::string& l) { return l.starts_with("sync " + folder + "/.conversion.json.tmp-"); });
    const auto rename = at([&](const std::string& l) { return l == "rename " + store.url(); });
    ASSERT_LT(write, tempSync);
    // Syncing before the rename matters: otherwise a crash could leave the record's name on a file
    // whose data never reached the disk.
    ASSERT_LT(tempSync, rename);
    ASSERT_GE(lines.size(), 2u);
    // The rename must come before the last two lines. The cast keeps the subtraction signed, like
    // the indexes.
    ASSERT_LT(rename, static_cast<std::ptrdiff_t>(lines.size()) - 2);
    EXPECT_EQ(lines[lines.size() - 2], "sync " + store.url());
    // The rename is a change to the folder, so it is lasting only once the folder itself is
    // flushed.
    EXPECT_EQ(lines.back(), "sync " + folder);
}

TEST(ConversionStore, SavingNothingRemovesTheRecordAndFlushesTheFolder) {
    TempTree tree;
    const std::string folder = tree.makeDir("Partitioning");
    const ConversionStore store(folder + "/conversion.json");
    {
        FaultFs faults;
        store.save(std::nullopt);  // nothing there: nothing done
        EXPECT_EQ(folderLog(faults, folder), std::vector<std::string>{});
    }
    store.save(sampleJob());
    // Created after the save, so the log holds the removal alone. The folder is flushed here too,
    // or the deleted record could return after a crash.
    FaultFs faults;
    store.save(std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(store.url()));
    EXPECT_EQ(folderLog(faults, folder), (std::vector<std::string>{"remove " + store.url(), "sync " + folder}));
}

TEST(ConversionStore, FallsBackWhenTheFullFlushIsRefusedAndFailsOnlyWhenBothAre) {
    struct Case {
        const char* name;
        std::string refused;  // relative to the folder; empty for the folder itself
        // How many syncs of that path fail; -1 means all of them.
        int times;
        std::optional<std::string> failure;  // relative path named in the text
    };
    // A flush tries a full sync and then a weaker one on the same path. One refusal is therefore
    // absorbed by the second try, while two, or an endless refusal, make the save fail with the
    // path that couldn't be flushed.
    const std::vector<Case> cases = {
        {"record full flush refused, fallback works", "conversion.json", 1, std::nullopt},
        {"record: both refused", "conversion.json", 2, "conversion.json"},
        {"folder: both refused", "", -1, ""},
    };
    for (const auto& c : cases) {
        TempTree tree;
        const std::string folder = tree.makeDir("Partitioning");
        const ConversionStore store(folder + "/conversion.json");
        const std::string refused = c.refused.empty() ? folder : folder + "/" + c.refused;
        FaultFs faults;
        faults.fail(fault::Operation::sync, refused, EIO, c.times);
        if (!c.failure) {
            EXPECT_NO_THROW(store.save(sampleJob())) << c.name;
        } else {
            const std::string named = c.failure->empty() ? folder : folder + "/" + *c.failure;
            try {
                store.save(sampleJob());
                ADD_FAILURE() << c.name << ": saved";
            } catch (const GrowError& error) {
                EXPECT_EQ(error.description(), "Couldn’t save " + named + ": Input/output error") << c.name;
            }
        }
        // The new record is in place either way, only maybe not on the medium.
        EXPECT_EQ(store.load(), sampleJob()) << c.name;
    }
    // flush can also be called by itself, and a missing file is reported in the same form as a
    // refused sync.
    try {
        ConversionStore::flush("/nonexistent-folder/conversion.json");
        ADD_FAILURE() << "flushed a missing file";
    } catch (const GrowError& error) {
        EXPECT_EQ(error.description(),
                  "Couldn’t save /nonexistent-folder/conversion.json: No such file or directory");
    }
}

TEST(ConversionStore, AFailedWriteLeavesTheOldRecordWhole) {
    // The two faults hit before the old record is replaced: a full disk while the copy is written,
    // and a refused rename once it is complete.
    for (const auto& [operation, error] :
         {std::pair{fault::Operation::write, ENOSPC}, std::pair{fault::Operation::rename, EROFS}}) {
        TempTree tree;
        const std::string folder = tree.makeDir("Partitioning");
        const ConversionStore store(folder + "/conversion.json");
        store.save(sampleJob());
        const std::string before = contentsOf(store.url());
        ConversionJob next = sampleJob();
        next.finished = ConversionStep::verify;
        {
            FaultFs faults;
            faults.fail(operation, store.url(), error);
            // A failure before the record is replaced is a system_error; a failed flush afterwards
            // is a GrowError. Callers that care must handle both.
            EXPECT_THROW(store.save(next), std::system_error);
        }
        EXPECT_EQ(contentsOf(store.url()), before);
        // The temporary copy is cleaned up after either failure.
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"conversion.json"});
    }
}

// What is at the record's path, made in `folder`.
struct Unreadable {
    const char* name;
    std::function<void(const TempTree&, const std::string& url)> make;
    bool keptAside;  // a regular file: kept as "conversion.json.unreadable-<seconds>"
};

// Changes one key of a valid record, so the text still parses and is refused for that value alone.
std::string withKey(const char* key, const nlohmann::json& value) {
    auto object = nlohmann::json::parse(encodeConversionRecord(sampleJob()));
    object[key] = value;
    return object.dump();
}

// Captures the text by copy, because the returned function runs long after the argument is gone.
std::function<void(const TempTree&, const std::string&)> bytes(std::string text) {
    return [text](const TempTree&, const std::string& url) { std::ofstream(url, std::ios::binary) << text; };
}

// Taking off seven characters also removes the closing brace. Trailing spaces are legal JSON, so
// the 10 MB record is refused for its size, not its content. Opening a FIFO to read normally waits
// for a writer, so a careless load would hang. The link leads to a valid record, so following it
// would return a job.
std::vector<Unreadable> unreadableRecords() {
    const std::string valid = encodeConversionRecord(sampleJob());
    return {
        {"empty", bytes(""), true},
        {"truncated", bytes(valid.substr(0, valid.size() - 7)), true},
        {"an array", bytes("[" + valid + "]"), true},
        {"wrong type", bytes(withKey("originalName", 42)), true},
        {"finished 6", bytes(withKey("finished", 6)), true},
        {"finished -1", bytes(withKey("finished", -1)), true},
        {"finished 1.5", bytes(withKey("finished", 1.5)), true},
        {"shrinkTo 2^63", bytes(withKey("shrinkTo", 9223372036854775808ULL)), true},
        {"shrinkTo 1e300", bytes(withKey("shrinkTo", 1e300)), true},
        {"unknown format", bytes(withKey("sourceFormat", "ufs")), true},
        {"10 MB", bytes(valid + std::string(10'000'000, ' ')), true},
        {"a folder", [](const TempTree&, const std::string& url) { std::filesystem::create_directory(url); }, false},
        {"a FIFO", [](const TempTree&, const std::string& url) { ASSERT_EQ(::mkfifo(url.c_str(), 0600), 0); }, false},
        {"a link to a valid record",
         [](const TempTree& tree, const std::string& url) {
             tree.writeFile("elsewhere.json", encodeConversionRecord(otherJob()));
             std::filesystem::create_symlink(tree.path("elsewhere.json"), url);
         },
         false},
    };
}

// Looks at the path with lstat and reads only what is neither folder, FIFO nor link, so it can't
// block on a FIFO or show a link's target.
std::string describe(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "missing";
    if (S_ISDIR(st.st_mode)) return "folder";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISLNK(st.st_mode)) return "link";
    return "file:" + contentsOf(path);
}

TEST(ConversionStore, LoadLeavesAnUnreadableRecordAsItIsAndSaveKeepsItAside) {
    for (const auto& c : unreadableRecords()) {
        TempTree tree;
        const std::string folder = tree.makeDir("Partitioning");
        const ConversionStore store(folder + "/conversion.json");
        c.make(tree, store.url());
        const std::string before = describe(store.url());

        EXPECT_EQ(store.load(), std::nullopt) << c.name;
        // Loading changes nothing; setting an unreadable record aside is left to the next save.
        EXPECT_EQ(describe(store.url()), before) << c.name;

        // A folder can't be replaced by renaming a file over it, so the save fails and the folder
        // stays.
        if (std::string(c.name) == "a folder") {
            EXPECT_THROW(store.save(sampleJob()), std::system_error) << c.name;
            EXPECT_EQ(describe(store.url()), "folder");
            continue;
        }
        store.save(sampleJob());
        EXPECT_EQ(store.load(), sampleJob()) << c.name;
        std::vector<std::string> aside;
        for (const auto& name : namesIn(folder))
            if (name.starts_with("conversion.json.unreadable-")) aside.push_back(name);
        if (c.keptAside) {
            ASSERT_EQ(aside.size(), 1u) << c.name;
            // The file kept aside has the same bytes as the unreadable one, so nothing of it is
            // lost.
            EXPECT_EQ(describe(folder + "/" + aside[0]), before) << c.name;
            const std::string seconds = aside[0].substr(std::string("conversion.json.unreadable-").size());
            // The suffix is the time of the save in seconds since 1970; two minutes of slack allow
            // for a slow run.
            EXPECT_NEAR(std::stod(seconds), Date::now().timeIntervalSince1970(), 120) << c.name;
        } else {
            // A FIFO or a link has no record of its own to keep, so the new file simply takes its
            // place.
            EXPECT_EQ(aside, std::vector<std::string>{}) << c.name;
        }
    }
}

TEST(ConversionStore, ReplacesALinkAtThePathWithoutFollowingIt) {
    TempTree tree;
    const std::string folder = tree.makeDir("Partitioning");
    const ConversionStore store(folder + "/conversion.json");
    const std::string elsewhere = tree.writeFile("elsewhere.json", encodeConversionRecord(otherJob()));
    tree.symlink(elsewhere, "Partitioning/conversion.json");
    store.save(sampleJob());
    // The "file:" prefix shows that a regular file now stands where the link was, and the line
    // below that the link's target wasn't written through.
    EXPECT_EQ(describe(store.url()), "file:" + encodeConversionRecord(sampleJob()));
    EXPECT_EQ(contentsOf(elsewhere), encodeConversionRecord(otherJob()));
}

TEST(ConversionStore, NeverKeepsOneUnreadableRecordOverAnother) {
    TempTree tree;
    const std::string folder = tree.makeDir("Partitioning");
    const ConversionStore store(folder + "/conversion.json");
    const std::vector<std::string> broken = {"{", "[]", "null"};
    // Each round puts a broken text over the record saved by the round before. The three saves
    // usually fall within the same second, so a name made from the seconds alone would collide;
    // all three texts must still be there afterwards.
    for (const auto& text : broken) {
        tree.writeFile("Partitioning/conversion.json", text);
        store.save(sampleJob());
    }
    std::vector<std::string> kept;
    for (const auto& name : namesIn(folder))
        if (name != "conversion.json") kept.push_back(contentsOf(folder + "/" + name));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"[]", "null", "{"}));
    // A record that decodes is simply replaced.
    store.save(sampleJob());
    // The three kept files and the record: replacing a readable one adds nothing.
    EXPECT_EQ(namesIn(folder).size(), 4u);
}

}  // namespace
}  // namespace dravik
