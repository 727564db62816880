// Returning empty space: the privileged trim helper against fake-docker
// through the real command runner, and Colima's own tool as a stub script.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "containers/FakeDockerServiceTest.h"
#include "containers/RecordingContainerRunner.h"

namespace dravik {
namespace {

using Service = ContainerStorageService;
using Json = test::FakeDockerState::Json;
using Strings = std::vector<std::string>;

// Runs the empty-space trim of the storage service through a recording runner and checks which
// commands it sends and which error text comes back. Docker Desktop and a Colima profile other
// than the default are trimmed by a short-lived privileged container on fake-docker, while
// Colima's default profile goes through the colima tool, here a generated shell script. Each
// helper test first writes the fake engine's state, then calls trim(), then compares the recorded
// command lines with the expected sequence. The helper's random name is replaced by a fixed word
// before that comparison.
const ContainerEngine kDesktop{"Docker Desktop", ".docker/run/docker.sock", {}};
const ContainerEngine kColima{"Colima", ".colima/default/docker.sock", {}};
const ContainerEngine kColimaWork{"colima-work", ".colima/work/docker.sock", {}};
// `--pull never` keeps create from fetching the image itself, so a download happens only in the
// separate pull step, where its failure can be reported. `--pid host` lets nsenter reach process 1
// and enter its mount namespace, so fstrim sees that /var/lib/docker and not the container's own.
const std::string kHelperArguments =
    "--pull never --network none --privileged --pid host --label com.tessik.container-helper=true alpine:3.20 "
    "nsenter -t 1 -m -- fstrim /var/lib/docker";

class EmptySpaceTrim : public test::FakeDockerServiceTest {
protected:
    // The runner has a member initializer, so it already exists when this body hands it to the
    // service.
    EmptySpaceTrim() { makeService({}); }

    // Replaces the service but keeps the same runner, so recorded calls add up across services
    // within one test. An empty `colima` means no tool path is given.
    void makeService(std::optional<std::string> colima) {
        Service::Tools tools;
        tools.dockerPath = home.docker();
        tools.colimaPath = std::move(colima);
        service = std::make_unique<Service>(runner, home.home(), tools, Service::TrashMover{}, registries, clock);
    }
    // An engine with the helper image or without it, whose trim helper ends
    // with `exitCode` and `log`.
    void engine(bool imagePresent, int exitCode, const std::string& log = "") {
        Json state = test::FakeDockerState::emptyState();
        if (imagePresent) state["images"].push_back(Json{{"id", "sha256:" + std::string(64, 'a')}, {"tags", {"alpine:3.20"}}});
        // The rule is keyed by the fixed beginning of the helper's name because the rest differs
        // on each run.
        state["onStartNamed"] = {{"tessik-trim-", {{"status", "exited"}, {"exitCode", exitCode}, {"log", log}}}};
        home.state().write(state);
    }
    // The trim's error message, empty on success.
    std::string trim(const ContainerEngine& engine) {
        // Only ContainerStorageError becomes text; another exception type leaves this method and
        // fails the test.
        try {
            service->reviewedCleanup().trim(engine, {});
        } catch (const ContainerStorageError& error) {
            return error.message();
        }
        return "";
    }
    // The helper names that were created, in order.
    Strings helperNames() const {
        Strings names;
        // "create --name " is 14 characters long, so the name starts at index 14 and runs to the
        // next space. With "tessik-trim-0123abcd" that space is at 34, and 34 - 14 gives the 20
        // characters of the name.
        for (const auto& line : home.state().commandLines())
            if (line.starts_with("create --name ")) names.push_back(line.substr(14, line.find(' ', 14) - 14));
        return names;
    }
    // The log with the random helper name replaced by NAME.
    Strings commandsWithName() const {
        const Strings names = helperNames();
        Strings lines = home.state().commandLines();
        // A line can hold the name inside other text, as in the `^/NAME$` filter, so every
        // occurrence is replaced. The loop ends because the replacement does not contain a helper
        // name.
        for (auto& line : lines)
            for (const auto& name : names)
                for (auto at = line.find(name); at != std::string::npos; at = line.find(name))
                    line.replace(at, name.size(), "NAME");
        return lines;
    }
    std::size_t imageCount() const { return home.state().read()["images"].size(); }
    std::size_t containerCount() const { return home.state().read()["containers"].size(); }

    std::shared_ptr<test::RecordingContainerRunner> runner = std::make_shared<test::RecordingContainerRunner>();
};

// Order matters: state and log are read while the container still exists, and removal comes last.
// The filter is anchored at both ends so that a longer name containing this one does not match.
const Strings kHelperRun{"create --name NAME " + kHelperArguments,
                         "start NAME",
                         "container inspect --format {{json .State}} NAME",
                         "logs NAME",
                         "container ls --all --quiet --filter name=^/NAME$",
                         "rm --force NAME"};

TEST_F(EmptySpaceTrim, APresentImageIsNeitherPulledNorRemoved) {
    engine(true, 0);
    EXPECT_EQ(trim(kDesktop), "");
    Strings expected{"image inspect --format {{.Id}} alpine:3.20"};
    expected.insert(expected.end(), kHelperRun.begin(), kHelperRun.end());
    EXPECT_EQ(commandsWithName(), expected);
    EXPECT_EQ(imageCount(), 1u);
    EXPECT_EQ(containerCount(), 0u);
    EXPECT_EQ(runner->timeoutOf({"image", "inspect"}), 30);
}

// With exit code 1 and an empty log there are no words to pass on, so the error is the general
// sentence with the engine's name. The removal of the pulled image still follows.
TEST_F(EmptySpaceTrim, AMissingImageIsPulledAndRemovedEvenWhenTheTrimFails) {
    engine(false, 1);
    EXPECT_EQ(trim(kDesktop), "Docker Desktop didn\u2019t accept the trim.");
    Strings expected{"image inspect --format {{.Id}} alpine:3.20", "pull --quiet alpine:3.20"};
    expected.insert(expected.end(), kHelperRun.begin(), kHelperRun.end());
    expected.push_back("image rm alpine:3.20");
    EXPECT_EQ(commandsWithName(), expected);
    EXPECT_EQ(imageCount(), 0u);  // as it was found
    EXPECT_EQ(containerCount(), 0u);
    EXPECT_EQ(runner->timeoutOf({"pull"}), 300);
    EXPECT_EQ(runner->timeoutOf({"image", "rm"}), 60);

    // The helper's own words when it printed some; a failed removal of the
    // pulled image changes nothing of the outcome.
    engine(false, 32, "fstrim: /var/lib/docker: the discard operation is not supported\n");
    // The script is added after engine(), which writes a state built afresh from emptyState().
    setState([](Json& s) {
        s["scripts"].push_back(Json{{"argv", {"image", "rm", "alpine:3.20"}}, {"status", 1}, {"output", "in use"}});
    });
    EXPECT_EQ(trim(kDesktop), "fstrim: /var/lib/docker: the discard operation is not supported");
    engine(false, 0);
    setState([](Json& s) {
        s["scripts"].push_back(Json{{"argv", {"image", "rm", "alpine:3.20"}}, {"status", 1}, {"output", "in use"}});
    });
    EXPECT_EQ(trim(kDesktop), "");
}

// The log stops at the pull: no container is created, and no `image rm` follows for an image that
// never arrived.
TEST_F(EmptySpaceTrim, AFailedPullCreatesNoHelper) {
    engine(false, 0);
    setState([](Json& s) {
        s["scripts"].push_back(
            Json{{"argv", {"pull", "--quiet", "alpine:3.20"}}, {"status", 1}, {"output", "Error response from daemon: network is unreachable\n"}});
    });
    EXPECT_EQ(trim(kDesktop), "Error response from daemon: network is unreachable");
    EXPECT_EQ(home.state().commandLines(), (Strings{"image inspect --format {{.Id}} alpine:3.20", "pull --quiet alpine:3.20"}));
}

TEST_F(EmptySpaceTrim, EachTrimHasANewHelperNameAndOtherColimaProfilesUseIt) {
    engine(true, 0);
    EXPECT_EQ(trim(kDesktop), "");
    EXPECT_EQ(trim(kColimaWork), "");
    const Strings names = helperNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[0], names[1]);
    for (const auto& name : names) EXPECT_TRUE(std::regex_match(name, std::regex("tessik-trim-[0-9a-f]{8}"))) << name;
}

// The stub's file name holds its status and output length, for example colima-0-8 for "trimmed\n",
// so the three scripts do not overwrite each other. `printf '%s'` adds no line end, which lets the
// rows compare the output exactly. The text sits in single quotes, so it must not contain one.
TEST_F(EmptySpaceTrim, ColimaTrimsThroughItsOwnTool) {
    const std::string argvLog = tree.path("colima-argv");
    const auto stub = [&](int status, const std::string& output) {
        const std::string path = tree.writeFile("bin/colima-" + std::to_string(status) + "-" + std::to_string(output.size()),
                                                "#!/bin/sh\necho \"$*\" >> '" + argvLog + "'\nprintf '%s' '" + output +
                                                    "'\nexit " + std::to_string(status) + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    };
    const std::string tail(400, 'y');
    struct Row {
        const char* what;
        std::optional<std::string> tool;
        std::string expected;
    };
    // Unlike the helper's log, this output keeps its final line feed. In the long row 100 x and
    // 400 y are printed, and the last 400 characters are just the y.
    const std::vector<Row> rows{
        {"it trims", stub(0, "trimmed\n"), ""},
        {"sudo wants a password: the output as printed", stub(1, "sudo: a password is required\n"),
         "sudo: a password is required\n"},
        {"a long output: its last 400 characters", stub(3, std::string(100, 'x') + tail), tail},
        {"no tool", std::nullopt, "Colima\u2019s command-line tool wasn\u2019t found."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        makeService(row.tool);
        EXPECT_EQ(trim(kColima), row.expected);
    }
    EXPECT_TRUE(home.state().log().empty());  // never the helper image
    std::ifstream in(argvLog);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        // `sudo -n` fails at once where a password would be needed, so the run cannot hang on a
        // prompt.
        EXPECT_EQ(line, "ssh -- sudo -n fstrim /var/lib/docker");
        ++count;
    }
    // Four rows but three runs: without a tool nothing is started.
    EXPECT_EQ(count, 3);
    for (const auto& call : runner->calls()) EXPECT_EQ(call.timeout, 1800);
}

}  // namespace
}  // namespace dravik
