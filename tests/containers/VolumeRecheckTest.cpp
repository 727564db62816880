// Checking a reviewed volume again, deleting reviewed volumes with their
// containers, and reading an image's tags, against fake-docker through the
// real command runner.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "FakeEngineServer.h"
#include "containers/ContainerCleanupPlan.h"
#include "containers/ContainerCleanupReceipt.h"
#include "containers/FakeDockerServiceTest.h"
#include "containers/RecordingContainerRunner.h"

namespace dravik {
namespace {

using Service = ContainerStorageService;
using Cleanup = ContainerReviewedCleanup;
using Json = test::FakeDockerState::Json;
using Strings = std::vector<std::string>;

// Puts reviewed cleanup to the test against an engine state kept as JSON. The table tests write a
// state, read it back as the reviewed picture, then may change the state before calling the
// service. What comes out is judged by error text, receipt contents and the commands in the fake's
// log. Order matters throughout: writing a state replaces the previous one, so changes and
// scripted replies come after it, and the log is measured just before the call under test. The
// timeouts handed to the runner are checked at the end of the tests that run commands through it
// in bulk.
const ContainerEngine kEngine{"Docker Desktop", ".docker/run/docker.sock", {}};
// 64 characters: eight distinct ones, then 56 times f. The name shown to the user is cut to the
// first eight, so the expected text reads "Unnamed volume 0123abcd".
const std::string kAnonymous = "0123abcd" + std::string(56, 'f');

// Pads to 64 lower-case hex digits, the length of a full container ID, so hexID(1) is 63 zeros and
// a 1. The buffer holds 65 characters because snprintf also writes the closing zero byte.
std::string hexID(int n) {
    char text[65];
    std::snprintf(text, sizeof text, "%064x", n);
    return text;
}

// The type is a parameter because a bind mount can carry the same name as a volume, and one row
// checks that such a mount doesn't count as a use.
Json volumeMount(const std::string& name, const std::string& type = "volume") {
    return Json{{"Type", type}, {"Name", name}, {"Destination", "/data"}};
}

Json fakeContainer(int n, const std::string& name, const std::string& status, Json mounts) {
    // The image number is moved up by 7000 so that a container and its image don't share digits:
    // container 1 gets an image ID ending in 1b59, which is 7001.
    return Json{{"id", hexID(n)},          {"name", name},       {"image", "sha256:" + hexID(7000 + n)},
                {"imageName", "app:1"},    {"labels", Json::object()}, {"mounts", std::move(mounts)},
                {"status", status},        {"logType", "json-file"},  {"logOptions", Json::object()}};
}

Json fakeVolume(const std::string& name, Json createdAt, Json labels) {
    Json volume{{"name", name}, {"size", 100}};
    // A null argument leaves the key out instead of storing a JSON null, so a volume made with
    // null labels has no "labels" entry at all.
    if (!createdAt.is_null()) volume["createdAt"] = std::move(createdAt);
    if (!labels.is_null()) volume["labels"] = std::move(labels);
    return volume;
}

// Fixture that joins the fake docker home of its base class to a recording runner and a listening
// engine socket. The base supplies the home, clock, registries and service pointer used here.
class VolumeRecheck : public test::FakeDockerServiceTest {
protected:
    // The service is rebuilt here around the recording runner, since the timeout checks read what
    // that runner was given.
    VolumeRecheck() {
        // The engine answers on its socket: a failed command is then its own failure.
        std::filesystem::create_directories(home.home() + "/.docker/run");
        // The socket location is relative, so it is joined to the temporary home. Its folder has
        // to exist before the server can bind there.
        server = std::make_unique<test::FakeEngineServer>(home.home() + "/" + kEngine.socketLocation);
        ContainerStorageService::Tools tools;
        tools.dockerPath = home.docker();
        service = std::make_unique<Service>(runner, home.home(), tools, Service::TrashMover{}, registries, clock);
    }

    // The users of `volume` among `containers`, in order.
    static std::vector<ContainerInstance> usersOf(const std::vector<ContainerInstance>& containers,
                                                  const std::string& volume) {
        // Keeps the order of the input list and copies the matching containers, so the reviewed
        // users stay as they were even when the engine state changes afterwards.
        std::vector<ContainerInstance> users;
        for (const auto& c : containers)
            if (c.uses(volume)) users.push_back(c);
        return users;
    }
    // Adds a canned reply for one exact argument list. Call it after the test's state is written:
    // the entry lives in that same state, and a later write would drop it.
    void script(Strings argv, int status, const std::string& output) {
        setState([&](Json& state) {
            state["scripts"].push_back(Json{{"argv", argv}, {"status", status}, {"output", output}});
        });
    }

    // Shared with the service and kept here as well, so a test can ask afterwards which timeout a
    // command was run with.
    std::shared_ptr<test::RecordingContainerRunner> runner = std::make_shared<test::RecordingContainerRunner>();
    std::unique_ptr<test::FakeEngineServer> server;
};

// Runs checkVolume once per row. The reviewed volume and users stand for what the user saw, the
// current containers for the engine now, and the message tells which of the two no longer agrees.
TEST_F(VolumeRecheck, CheckVolumeThrowsTheFirstFailedTest) {
    const ContainerVolume pgdata{"pgdata", 100, "2026-03-01T10:00:00Z", std::map<std::string, std::string>{{"app", "db"}}};
    // The rows change this state by position: volume 0 is pgdata, 1 is cache and 2 is the unnamed
    // one, while container 0 is the stopped db and 1 the running web. Reordering these arrays
    // would silently redirect the changes.
    const Json base = [] {
        Json state = test::FakeDockerState::emptyState();
        state["volumes"] = Json::array({fakeVolume("pgdata", "2026-03-01T10:00:00Z", {{"app", "db"}}),
                                        fakeVolume("cache", "2026-03-02T10:00:00Z", nullptr),
                                        fakeVolume(kAnonymous, "2026-03-03T10:00:00Z", nullptr)});
        state["containers"] = Json::array({fakeContainer(1, "/db", "exited", Json::array({volumeMount("pgdata")})),
                                           fakeContainer(2, "/web/", "running", Json::array({volumeMount("pgdata")}))});
        return state;
    }();
    struct Row {
        const char* what;
        ContainerVolume volume;
        std::function<void(Json&)> change;
        std::string expected;  // empty: the volume may go
        // False for names refused before any command is run. The loop then expects the log to stay
        // the same length.
        bool asksTheEngine = true;
    };
    // The explicit reference return is needed: without it the lambda would return a copy, and
    // setting "status" would alter a temporary and leave the state as it was.
    const auto container = [](int n) { return [n](Json& s) -> Json& { return s["containers"][n]; }; };
    const std::string replaced = " was replaced since the analysis. Nothing was deleted. Analyze again.";
    const std::string changed = "The containers using pgdata changed. Nothing was deleted. Analyze again.";
    // A creation time or label set is compared only if the review recorded one, and an empty
    // reviewed map equals absent labels. For users, a container added or removed is a change. A
    // stopped user that now runs or is paused blocks the deletion, while one that ran at the
    // review may pause or stop.
    const std::vector<Row> rows{
        {"unchanged, one user running, one stopped", pgdata, {}, ""},
        {"a name starting with _", {"_data", 1, std::nullopt, std::nullopt}, {},
         "_data has a name Dravik can\u2019t safely pass on. Delete it in Docker Desktop.", false},
        {"a one-character name", {"a", 1, std::nullopt, std::nullopt}, {},
         "a has a name Dravik can\u2019t safely pass on. Delete it in Docker Desktop.", false},
        {"re-created", pgdata, [](Json& s) { s["volumes"][0]["createdAt"] = "2026-04-01T00:00:00Z"; }, "pgdata" + replaced},
        {"relabelled", pgdata, [](Json& s) { s["volumes"][0]["labels"] = {{"app", "other"}}; }, "pgdata" + replaced},
        {"labels removed", pgdata, [](Json& s) { s["volumes"][0].erase("labels"); }, "pgdata" + replaced},
        {"reviewed without a creation time: labels only", {"pgdata", 1, std::nullopt, pgdata.labels},
         [](Json& s) { s["volumes"][0]["createdAt"] = "2026-04-01T00:00:00Z"; }, ""},
        {"absent labels equal an empty reviewed map",
         {"cache", 1, "2026-03-02T10:00:00Z", std::map<std::string, std::string>{}}, {}, ""},
        {"reviewed without labels: any labels pass", {"pgdata", 1, pgdata.created, std::nullopt},
         [](Json& s) { s["volumes"][0]["labels"] = {{"x", "y"}}; }, ""},
        {"the engine gives no creation time", pgdata, [](Json& s) { s["volumes"][0].erase("createdAt"); }, "pgdata" + replaced},
        {"removed", pgdata, [](Json& s) { s["volumes"].erase(0); },
         "Error response from daemon: get pgdata: no such volume"},
        {"an anonymous volume re-created",
         {kAnonymous, 1, "2026-03-03T10:00:00Z", std::map<std::string, std::string>{}},
         [](Json& s) { s["volumes"][2]["createdAt"] = "2026-05-01T00:00:00Z"; }, "Unnamed volume 0123abcd" + replaced},
        {"a user added", pgdata,
         [](Json& s) { s["containers"].push_back(fakeContainer(3, "/new", "exited", Json::array({volumeMount("pgdata")}))); },
         changed},
        {"a user removed", pgdata, [](Json& s) { s["containers"].erase(0); }, changed},
        {"a bind mount of that name is no user", pgdata,
         [](Json& s) { s["containers"].push_back(fakeContainer(3, "/b", "running", Json::array({volumeMount("pgdata", "bind")}))); },
         ""},
        {"a stopped user started", pgdata, [=](Json& s) { container(0)(s)["status"] = "running"; },
         "db started since the review and uses pgdata. Nothing was deleted. Analyze again."},
        {"a stopped user paused", pgdata, [=](Json& s) { container(0)(s)["status"] = "paused"; },
         "db started since the review and uses pgdata. Nothing was deleted. Analyze again."},
        {"a running user paused", pgdata, [=](Json& s) { container(1)(s)["status"] = "paused"; }, ""},
        {"a running user stopped", pgdata, [=](Json& s) { container(1)(s)["status"] = "exited"; }, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Starts from the same state again, because the previous row may have changed or erased
        // entries.
        home.state().write(base);
        // Read before the row's change, so this list is the review's view. It is narrowed to the
        // volume's users, whereas the current list below is passed whole.
        const auto reviewed = usersOf(service->access().instances(kEngine, {}), row.volume.name);
        if (row.change) setState(row.change);
        const auto current = service->access().instances(kEngine, {});
        // Taken after both container readings, so that their commands don't count and what follows
        // in the log comes from checkVolume.
        const std::size_t before = home.state().log().size();
        // Stays empty if nothing is thrown, which is how a row with an empty expected text passes.
        // An exception of another type isn't caught here and fails the test.
        std::string message;
        try {
            service->reviewedCleanup().checkVolume(kEngine, row.volume, reviewed, current, {});
        } catch (const ContainerStorageError& error) {
            message = error.message();
        }
        EXPECT_EQ(message, row.expected);
        const Strings lines = home.state().commandLines();
        if (row.asksTheEngine) {
            // Exactly one command is allowed, the identity query. The assertion stops the test on
            // a wrong count, so the last line is read only when there is one.
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_EQ(lines.back(), "volume inspect " + row.volume.name + " --format " + Cleanup::kVolumeIdentityTemplate);
        } else {
            EXPECT_EQ(lines.size(), before);
        }
        // Nothing changed on the engine.
        Json expected = base;
        // The row's change is replayed on a fresh copy of the base. Comparing with the base itself
        // would report the row's own edit as something checkVolume did.
        if (row.change) row.change(expected);
        const Json now = home.state().read();
        EXPECT_EQ(now["containers"], expected["containers"]);
        EXPECT_EQ(now["volumes"], expected["volumes"]);
    }
    EXPECT_EQ(runner->timeoutOf({"volume", "inspect"}), 90);
}

TEST_F(VolumeRecheck, CheckVolumeRethrowsAnUnreadableIdentity) {
    home.state().write(test::FakeDockerState::emptyState());
    // The reply is well-formed JSON with exit status 0, but the creation time is a number where
    // text is expected. The failure therefore comes from decoding and not from the command, and
    // must keep its own error type.
    script({"volume", "inspect", "v1", "--format", Cleanup::kVolumeIdentityTemplate}, 0, "{\"CreatedAt\":5}");
    EXPECT_THROW(service->reviewedCleanup().checkVolume(kEngine, {"v1", 1, "x", std::nullopt}, {}, {}, {}),
                 json::DecodeError);
}

// Needs no fixture, since the text is built from the containers passed in and the engine without
// running a command.
TEST(VolumeRecheckWording, SharedVolumeError) {
    const auto named = [](const std::string& name, bool running) {
        ContainerInstance c;
        // The ID is taken from the length of the name, which differs among the names in each call:
        // "/db" gives 3 and "/web" gives 4.
        c.id = hexID(static_cast<int>(name.size()));
        c.name = name;
        c.running = running;
        return c;
    };
    // Containers are listed in the order given, without the leading slash and with their state in
    // brackets.
    EXPECT_EQ(Cleanup::sharedVolumeError({named("/db", false), named("/web", true)}, kEngine).message(),
              "Another container also uses this registry volume: db (stopped), web (running). Cleanup needs the "
              "volume to itself, even when the other container is stopped. Remove that container in Docker Desktop, "
              "then analyze again.");
    // A leftover helper takes precedence over an ordinary container, even when that one comes
    // first in the list. Of the two helpers, just the first is named.
    EXPECT_EQ(Cleanup::sharedVolumeError({named("/web", true), named("/tessik-registry-ab12", false),
                                          named("/tessik-inspect-cd34", false)},
                                         kEngine)
                  .message(),
              "Dravik\u2019s helper tessik-registry-ab12, left by an interrupted run, still uses this registry volume. "
              "Remove it in Docker Desktop, then analyze again.");
}

// Takes each row from review to plan to deletion and checks that a failure keeps what depends on
// it while unrelated volumes still go.
TEST_F(VolumeRecheck, DeleteVolumesRecordsEveryRemovalAndRefusal) {
    struct Row {
        const char* what;
        Json containers;
        Json volumes;
        std::set<std::string> selected;
        // Edits the snapshot before the plan is made, for a review that recorded something other
        // than what the engine reports.
        std::function<void(ContainerStorageSnapshot&)> reviewed;  // what the review saw, if not the engine now
        // Runs once the plan exists, so the engine changes or starts failing without the plan
        // knowing.
        std::function<void()> meanwhile;            // after the review
        Strings removedContainers, removedVolumes, issues;
        Strings commands;  // the changing commands, in order
    };
    const std::string id1 = hexID(1), id2 = hexID(2);
    // A container goes before its volume, and is stopped first if it runs or is paused. When app
    // can't be removed, there is one attempt and one container issue, then one issue for each of
    // a1 and a2. When v1 is re-created as T9 after a review at T1, its container a is still
    // removed, v1 is kept and v2 goes.
    const std::vector<Row> rows{
        {"a paused user is stopped and removed, then its volume",
         Json::array({fakeContainer(1, "/cache", "paused", Json::array({volumeMount("cachevol")}))}),
         Json::array({fakeVolume("cachevol", "T1", {{"k", "v"}})}), {"cachevol"}, {}, {},
         {"cache"}, {"cachevol"}, {},
         {"container stop " + id1, "container rm " + id1, "volume rm cachevol"}},
        {"a stopped user is only removed",
         Json::array({fakeContainer(1, "/old", "exited", Json::array({volumeMount("v1")}))}),
         Json::array({fakeVolume("v1", "T1", nullptr)}), {"v1"}, {}, {}, {"old"}, {"v1"}, {},
         {"container rm " + id1, "volume rm v1"}},
        {"a short container ID",
         Json::array({fakeContainer(1, "/web", "running", Json::array({volumeMount("webdata")}))}),
         Json::array({fakeVolume("webdata", "T1", nullptr)}), {"webdata"},
         [](ContainerStorageSnapshot& s) { s.containers[0].id.resize(12); }, {}, {}, {},
         {"Container kept: web. Its identity couldn\u2019t be checked.", "Volume kept: webdata, because web is still there."},
         {}},
        {"two volumes of one container whose removal fails",
         Json::array({fakeContainer(1, "/app", "exited", Json::array({volumeMount("a1"), volumeMount("a2")}))}),
         Json::array({fakeVolume("a1", "T1", nullptr), fakeVolume("a2", "T2", nullptr)}), {"a1", "a2"}, {},
         [this, id1] { script({"container", "rm", id1}, 1, "Error response from daemon: busy\n"); }, {}, {},
         {"Container kept: app. Error response from daemon: busy", "Volume kept: a1, because app is still there.",
          "Volume kept: a2, because app is still there."},
         {"container rm " + id1}},
        {"a failed stop keeps the container and its volume",
         Json::array({fakeContainer(1, "/db", "running", Json::array({volumeMount("pg")}))}),
         Json::array({fakeVolume("pg", "T1", nullptr)}), {"pg"}, {},
         [this, id1] { script({"container", "stop", id1}, 1, "cannot stop"); }, {}, {},
         {"Container kept: db. cannot stop", "Volume kept: pg, because db is still there."}, {"container stop " + id1}},
        {"a volume re-created after the review",
         Json::array({fakeContainer(1, "/a", "exited", Json::array({volumeMount("v1")}))}),
         Json::array({fakeVolume("v1", "T1", nullptr), fakeVolume("v2", "T2", nullptr)}), {"v1", "v2"}, {},
         [this] { setState([](Json& s) { s["volumes"][0]["createdAt"] = "T9"; }); }, {"a"}, {"v2"},
         {"Volume kept: v1. It was replaced or removed since the review."},
         {"container rm " + id1, "volume rm v2"}},
        {"a volume removal fails, the next goes on", Json::array(),
         Json::array({fakeVolume("v1", "T1", nullptr), fakeVolume("v2", "T2", nullptr)}), {"v1", "v2"}, {},
         [this] { script({"volume", "rm", "v1"}, 1, "Error response from daemon: in use"); }, {},
         {"v2"}, {"Volume kept: v1. Error response from daemon: in use"}, {"volume rm v1", "volume rm v2"}},
        {"volumes without containers", Json::array(), Json::array({fakeVolume(kAnonymous, "T1", nullptr)}),
         {kAnonymous}, {}, {}, {}, {kAnonymous}, {}, {"volume rm " + kAnonymous}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Json state = test::FakeDockerState::emptyState();
        state["containers"] = row.containers;
        state["volumes"] = row.volumes;
        home.state().write(state);
        ContainerStorageSnapshot snapshot;
        snapshot.date = clock.now();
        snapshot.engine = kEngine;
        // Read from the engine just written, so reviewed and current containers agree unless the
        // row steps in. The volumes below are converted by hand from the row's JSON.
        snapshot.containers = service->access().instances(kEngine, {});
        for (const auto& v : row.volumes) {
            ContainerVolume volume{v["name"], 100, v.value("createdAt", ""), std::nullopt};
            // Labels stay unset when the row has none, which differs from an empty map: unset
            // means that the review knew nothing about them.
            if (v.contains("labels")) volume.labels = v["labels"].get<std::map<std::string, std::string>>();
            snapshot.volumes.push_back(volume);
        }
        // Must come before the plan, which is built from this snapshot. In the short-ID row the
        // 64-character ID is cut to 12 here, and the expected result is that no changing command
        // runs at all.
        if (row.reviewed) row.reviewed(snapshot);
        const ContainerCleanupPlan plan(snapshot, {}, false, false, row.selected, false, 0, clock);
        if (row.meanwhile) row.meanwhile();
        const std::size_t before = home.state().log().size();

        ContainerCleanupReceipt receipt = ContainerCleanupReceipt::starting(kEngine, clock.now(), std::nullopt);
        // A leftover entry shows that deleteVolumes replaces this list and doesn't append to it.
        // Rows that expect no removed volume also need "stale" to be gone.
        receipt.removedVolumes = Strings{"stale"};
        service->reviewedCleanup().deleteVolumes(kEngine, plan, receipt, {});
        EXPECT_EQ(receipt.removedContainers, row.removedContainers);
        EXPECT_EQ(receipt.removedVolumes, row.removedVolumes);
        EXPECT_EQ(receipt.issues, row.issues);
        Strings changing;
        const Strings lines = home.state().commandLines();
        // Starts at the old log length and leaves out the identity queries, so the comparison
        // covers stops and removals in their exact order.
        for (std::size_t i = before; i < lines.size(); ++i)
            if (!lines[i].starts_with("volume inspect")) changing.push_back(lines[i]);
        EXPECT_EQ(changing, row.commands);
    }
    // Checked after the loop, when the rows have run all three kinds of command at least once.
    EXPECT_EQ(runner->timeoutOf({"container", "stop"}), 120);
    EXPECT_EQ(runner->timeoutOf({"container", "rm"}), 60);
    EXPECT_EQ(runner->timeoutOf({"volume", "rm"}), 120);
}

TEST_F(VolumeRecheck, ImageTagsAsASet) {
    Json state = test::FakeDockerState::emptyState();
    // The first image has null in place of a tag list. The second mixes two real tags with the
    // placeholder for an untagged image.
    state["images"] = Json::array({Json{{"id", "sha256:" + hexID(1)}, {"tags", nullptr}},
                                   Json{{"id", "sha256:" + hexID(2)}, {"tags", {"web:1", "<none>:<none>", "web:latest"}}}});
    home.state().write(state);
    // Null tags and a list holding just the placeholder must give the same set, which the next
    // check shows to be empty.
    EXPECT_EQ(service->reviewedCleanup().imageTags(kEngine, "sha256:" + hexID(1), {}),
              Cleanup::realTags({"<none>:<none>"}));
    EXPECT_TRUE(Cleanup::realTags({"<none>:<none>"}).empty());
    // The placeholder is dropped, and comparing sets makes the order of the tags irrelevant.
    EXPECT_EQ(service->reviewedCleanup().imageTags(kEngine, "sha256:" + hexID(2), {}),
              (std::set<std::string>{"web:1", "web:latest"}));
    // No image has this ID, so the command itself fails and the service's own error type is
    // expected, unlike the decoding error below.
    EXPECT_THROW(service->reviewedCleanup().imageTags(kEngine, "sha256:" + hexID(3), {}), ContainerStorageError);
    // From here the scripted reply stands in for the second image's stored tags. It is an object
    // where a list is expected, with status 0, so reading it is what fails.
    script({"image", "inspect", "--format", "{{json .RepoTags}}", "sha256:" + hexID(2)}, 0, "{\"a\":1}");
    EXPECT_THROW(service->reviewedCleanup().imageTags(kEngine, "sha256:" + hexID(2), {}), json::DecodeError);
    EXPECT_EQ(runner->timeoutOf({"image", "inspect"}), 30);
}

}  // namespace
}  // namespace dravik
