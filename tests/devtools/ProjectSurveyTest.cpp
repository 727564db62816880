/*
 * Checks how project files met in a scan become facts about pinned tool versions and tools in use,
 * and how those facts lower the rating of caches. Files are built in a temporary tree with chosen
 * ages and passed one by one to ProjectSurveyReader::note, which adds to a shared ProjectSurvey.
 * The parsing, naming and marker rules are also tested on plain strings. ProjectAwareSafety::apply
 * takes a survey and a list of candidates and returns the list with some ratings lowered. Ages
 * count back from the fixed kScan, so results do not depend on the day the tests run.
 */
#include <gtest/gtest.h>

#include "TempTree.h"
#include "devtools/ProjectAwareSafety.h"
#include "devtools/ProjectSurveyReader.h"

namespace dravik {
namespace {

using test::TempTree;

constexpr double kNow = 1'800'000'000.0;  // seconds since 1970
constexpr double kDay = 86'400.0;
const Date kScan = Date::since1970(kNow);

struct Projects {
    TempTree t;
    // A file with contents, modified `daysAgo` before the scan.
    std::string file(const std::string& relative, const std::string& contents, double daysAgo) {
        std::string p = t.writeFile(relative, contents);
        // Set after writing, because writing stamps the file with the current time. For daysAgo 31
        // the file gets kNow - 2,678,400 seconds.
        t.setModified(relative, kNow - daysAgo * kDay);
        return p;
    }
};

// The ages 29 and 31 lie on either side of the 30-day limit. A lock file or .git/index changed one
// day before the scan makes a 31-day-old package.json count as active. The index is looked for in
// the project folder and up to three folders above it: from a/b/c/d/project, three up is a/b and
// is found, four up is a and is not.
TEST(ProjectSurvey, AProjectIsActiveWithin30DaysOfItsFileLockOrGitIndex) {
    Projects p;
    const std::string json = R"({"devDependencies": {"cypress": "13"}})";
    struct Case {
        const char* name;
        double fileAge;
        const char* other;  // another file, relative to the project folder, modified a day ago
        bool active;
    };
    const Case cases[] = {
        {"fresh", 29, nullptr, true},
        {"stale", 31, nullptr, false},
        {"locked", 31, "yarn.lock", true},
        {"uv", 31, "uv.lock", true},
        {"git-here", 31, ".git/index", true},
        {"git-three-up", 31, "../../../.git/index", true},
        {"git-four-up", 31, "../../../../.git/index", false},
    };
    for (const Case& c : cases) {
        // Four folders separate the project from the case's own folder, so an index written for
        // one case lies out of reach of the others.
        const std::string folder = std::string("w/") + c.name + "/a/b/c/d/project";
        const std::string file = p.file(folder + "/package.json", json, c.fileAge);
        if (c.other) p.file(folder + "/" + c.other, "", 1);
        EXPECT_EQ(ProjectSurveyReader::isActive(file, kScan), c.active) << c.name;
    }
}

// Pins count even at 2,000 days old, while the 40-day-old Cypress project in gone is left out of
// the tool users. Both shop files reduce to one project name, because frontend and apps/web/e2e
// are passed over as generic folders.
TEST(ProjectSurvey, NotesPinnedVersionsWhateverTheAgeAndActiveToolUsers) {
    Projects p;
    ProjectSurvey survey;
    ProjectSurveyReader::note(survey, p.file("old/gradle/wrapper/gradle-wrapper.properties",
                       "distributionBase=GRADLE_USER_HOME\n"
                       "distributionUrl=https\\://services.gradle.org/distributions/gradle-8.5-all.zip\n",
                       2000),
                kScan);
    ProjectSurveyReader::note(survey, p.file("old/rust-toolchain.toml", "[toolchain]\nchannel = 'nightly-2024-01-15'\n", 2000), kScan);
    ProjectSurveyReader::note(survey, p.file("one/rust-toolchain", "1.75.0\n", 2000), kScan);
    ProjectSurveyReader::note(survey, p.file("shop/frontend/package.json", R"({"devDependencies":{"@Playwright/test":"1.4"}})", 1),
                kScan);
    ProjectSurveyReader::note(survey, p.file("shop/apps/web/e2e/package.json", R"({"dependencies":{"cypress":"13"}})", 1), kScan);
    ProjectSurveyReader::note(survey, p.file("ml/requirements.txt", "torch\nsentence-transformers==2.2\n", 1), kScan);
    // The script calls playwright, but package.json needs the quoted package name, so quiet must
    // not appear among the Playwright users.
    ProjectSurveyReader::note(survey, p.file("quiet/package.json", R"({"scripts":{"test":"playwright test"}})", 1), kScan);
    ProjectSurveyReader::note(survey, p.file("py/requirements.txt", "cypress-ish\n", 1), kScan);
    ProjectSurveyReader::note(survey, p.file("gone/package.json", R"({"dependencies":{"cypress":"13"}})", 40), kScan);
    ProjectSurveyReader::note(survey, p.file("ignored/README.md", "playwright", 1), kScan);
    // FIFOs under project-file names must not hang the walk.
    p.t.makeFifo("fifo/package.json");
    // Nothing opens this FIFO for writing, and an ordinary open for reading would wait for a
    // writer, so a mistake here shows as a hang, not as a failed check.
    ProjectSurveyReader::note(survey, p.t.path("fifo/package.json"), kScan);
    p.t.makeFifo("fifo/rust-toolchain");
    ProjectSurveyReader::note(survey, p.t.path("fifo/rust-toolchain"), kScan);

    EXPECT_EQ(survey.gradleVersions, std::set<std::string>{"8.5"});
    EXPECT_EQ(survey.rustChannels, (std::set<std::string>{"1.75.0", "nightly-2024-01-15"}));
    // The maps are compared whole, so an extra project such as quiet, py, gone or ignored fails
    // the test just as a missing one does.
    EXPECT_EQ(survey.activeToolUsers, (std::map<ProjectTool, std::set<std::string>>{
                                          {ProjectTool::playwright, {"shop"}},
                                          {ProjectTool::cypress, {"shop"}},
                                          {ProjectTool::huggingFace, {"ml"}},
                                      }));
}

// The version follows gradle- in the archive name, less .zip and a -bin or -all ending:
// my-gradle-mirror/gradle-7.6.1.zip gives 7.6.1, and gradle-8.6-rc-1-all.zip gives 8.6-rc-1.
// Leading spaces are accepted, but trailing ones leave no version. U+2028 ends a line, so the URL
// after the commented-out one counts as a line of its own and yields 8.1.
TEST(ProjectSurvey, ReadsGradleVersionsFromWrapperProperties) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"distributionUrl=https\\://services.gradle.org/distributions/gradle-8.5-bin.zip", "8.5"},
        {"  distributionUrl=https://x/gradle-8.6-rc-1-all.zip", "8.6-rc-1"},
        {"distributionUrl=https://x/gradle-8.5-all.zip", "8.5"},
        {"distributionUrl=https://x/my-gradle-mirror/gradle-7.6.1.zip", "7.6.1"},
        {"distributionUrl=https://x/gradle-8.5-bin.zip  ", std::nullopt},
        {"distributionBase=GRADLE_USER_HOME\rzipStorePath=wrapper/dists", std::nullopt},
        {"#distributionUrl=https://x/gradle-1.0-bin.zip\u2028distributionUrl=https://x/gradle-8.1-bin.zip", "8.1"},
        {"DistributionUrl=https://x/gradle-8.5-bin.zip", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, version] : cases) EXPECT_EQ(ProjectSurveyReader::gradleVersion(text), version) << text;
}

// Two formats are read. With a [toolchain] table the quoted channel value counts, in either quote
// style, and an empty or absent channel gives nothing. Otherwise the first line that is neither
// blank nor a comment is the channel, with its spaces trimmed. The word channel alone on a line
// has no value, so it is taken as a plain channel name.
TEST(ProjectSurvey, ReadsRustChannelsFromToolchainFiles) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"[toolchain]\nchannel = 'nightly-2024-01-15'\ncomponents = [\"rustfmt\"]\n", "nightly-2024-01-15"},
        {"[toolchain]\r\n\tchannel=\"1.75\"\r\n", "1.75"},
        {"1.75.0\n", "1.75.0"},
        {"# pinned\n\n  stable  \n", "stable"},
        {"# only comments\n# here\n", std::nullopt},
        {"[toolchain]\nchannel = \"\"\n", std::nullopt},
        {"[toolchain]\nprofile = \"minimal\"\n", std::nullopt},
        {"channel\nbeta\n", "channel"},
        {"", std::nullopt},
    };
    for (const auto& [text, channel] : cases) EXPECT_EQ(ProjectSurveyReader::rustChannel(text), channel) << text;
}

// A generic last folder is passed over for its parent. The match ignores case, but the result
// keeps its spelling, so Shop/Client gives Shop. In the third case e2e, web and app use up the
// three steps, so src is returned and x is not reached.
TEST(ProjectSurvey, NamesProjectsPastGenericFolders) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/a/shop/frontend", "shop"},
        {"/home/a/shop/apps/web/e2e", "shop"},
        {"/home/a/x/src/app/web/e2e", "src"},  // three generic names at most
        {"/home/a/Shop/Client", "Shop"},
        {"/home/a/tool", "tool"},
    };
    for (const auto& [folder, name] : cases) EXPECT_EQ(ProjectSurveyReader::projectName(folder), name) << folder;
}

// A marker belongs to a kind of file: puppeteer counts in package.json, but a Pipfile needs
// pyppeteer, and transformers needs its @xenova/ scope in package.json. Matching ignores case in
// the text, whereas projectTool wants the display name in its exact case.
TEST(ProjectTool, MarkersDependOnTheFileAndIgnoreCase) {
    struct Case {
        ProjectTool tool;
        const char* file;
        const char* text;
        bool used;
    };
    const Case cases[] = {
        {ProjectTool::playwright, "package.json", R"("@Playwright/Test": "1")", true},
        {ProjectTool::playwright, "package.json", R"("test": "playwright test")", false},
        {ProjectTool::playwright, "pyproject.toml", "pytest-playwright", true},
        {ProjectTool::puppeteer, "package.json", R"("puppeteer-core": "2")", true},
        {ProjectTool::puppeteer, "Pipfile", "pyppeteer = '*'", true},
        {ProjectTool::puppeteer, "Pipfile", "puppeteer", false},
        {ProjectTool::cypress, "package.json", R"("Cypress": "13")", true},
        {ProjectTool::cypress, "requirements.txt", "cypress", false},
        {ProjectTool::huggingFace, "requirements.txt", "Sentence-Transformers==2", true},
        {ProjectTool::huggingFace, "environment.yml", "  - diffusers", true},
        {ProjectTool::huggingFace, "package.json", R"("@xenova/transformers": "2")", true},
        {ProjectTool::huggingFace, "package.json", R"("transformers": "2")", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isUsed(c.tool, c.text, c.file), c.used) << c.file << ": " << c.text;
    EXPECT_EQ(projectTool("Hugging Face"), ProjectTool::huggingFace);
    EXPECT_EQ(projectTool("hugging face"), std::nullopt);
}

// Starts with one evidence row, so a marked candidate has two and the added row is the last.
ScanCandidate candidate(const std::string& path, SafetyLevel safety) {
    ScanCandidate c;
    c.path = path;
    c.safety = safety;
    c.reason = "Cached downloads.";
    c.evidence = {{"Kind", "Cache"}};
    return c;
}

// A safe candidate drops to review when it holds, lies inside or is the cache folder of a tool in
// use. Path comparison must stop at folder boundaries: huggingface-other begins like huggingface
// but is another folder. Candidates that do not match come back equal to the input, in the same
// positions.
TEST(ProjectAwareSafety, LowersSafeCachesThatActiveProjectsUse) {
    ProjectSurvey survey;
    survey.activeToolUsers[ProjectTool::cypress] = {"e", "d", "c", "b", "a"};
    survey.activeToolUsers[ProjectTool::huggingFace] = {"ml"};
    const std::string home = "/home/p";
    const std::vector<ScanCandidate> candidates = {
        candidate("/home/p/.cache", SafetyLevel::safe),                       // holds both caches
        candidate("/home/p/.cache/huggingface/hub", SafetyLevel::safe),       // inside one
        candidate("/home/p/Library/Caches/Cypress", SafetyLevel::safe),       // is one
        candidate("/home/p/.cache", SafetyLevel::review),                     // not Safe
        candidate("/home/p/.cache/huggingface-other", SafetyLevel::safe),     // a sibling
        candidate("/home/p/.cache/ms-playwright", SafetyLevel::safe),         // nobody uses it
    };
    // The slash at the end of the home folder must not spoil the path matching.
    auto result = ProjectAwareSafety::apply(survey, candidates, home + "/");
    ASSERT_EQ(result.size(), candidates.size());

    EXPECT_EQ(result[0].safety, SafetyLevel::review);
    // The set sorts the five projects; three are named and 5 - 3 = 2 are counted. The Hugging Face
    // cache lies in .cache too, but the last row names Cypress.
    EXPECT_EQ(result[0].evidence.back().value, "a, b, c and 2 more (Cypress)");
    EXPECT_EQ(result[0].reason,
              "Cached downloads. A project you worked on in the last 30 days uses Cypress, so it would download "
              "these app again on its next run.");
    EXPECT_EQ(result[1].evidence.back(), (CandidateEvidence{"Used by", "ml (Hugging Face)"}));
    EXPECT_EQ(result[1].evidence.size(), 2u);
    EXPECT_EQ(result[1].id, candidates[1].id);
    EXPECT_EQ(result[2].safety, SafetyLevel::review);
    for (std::size_t i : {3u, 4u, 5u}) EXPECT_EQ(result[i], candidates[i]) << i;

    // An empty survey has no tool users, so even safe caches keep their rating.
    EXPECT_EQ(ProjectAwareSafety::apply(ProjectSurvey{}, candidates, home), candidates);
}

// The count appears once there are more than three names: four give "and 1 more", while two are
// listed without a count.
TEST(ProjectAwareSafety, NamesThreeProjectsAndCountsTheRest) {
    auto c = candidate("/x", SafetyLevel::safe);
    EXPECT_EQ(markedInUse(c, ProjectTool::playwright, {"a", "b", "c", "d"}).evidence.back().value,
              "a, b, c and 1 more (Playwright)");
    EXPECT_EQ(markedInUse(c, ProjectTool::puppeteer, {"a", "b"}).evidence.back().value, "a, b (Puppeteer)");
    EXPECT_EQ(markedInUse(c, ProjectTool::huggingFace, {"m"}).reason,
              "Cached downloads. A project you worked on in the last 30 days uses Hugging Face, so it would "
              "download these models again on its next run.");
}

}  // namespace
}  // namespace dravik
