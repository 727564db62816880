// Deleting registry repositories: a real docker-registry volume, served for
// the deletions by a real temporary `docker-registry serve`, collected by
// `docker-registry garbage-collect`, with fake-docker doing only the
// container plumbing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "containers/ClockDriver.h"
#include "FakeEngineServer.h"
#include "RegistryEngine.h"
#include "containers/ContainerCleanupReceipt.h"
#include "containers/LoopbackPort.h"
#include "containers/RegistryFixture.h"

namespace dravik {
namespace {

using Service = ContainerStorageService;
using Cleaning = RegistryCleaning;
using Reader = ContainerEngineReader;
using test::hexID;

// The ID that registryContainer(1, ...) gives the person's registry, which lets steps() tell it
// from the temporary one.
const std::string kRegistryID = hexID(1);

// Each test calls makeRegistry() to set up and review the volume, then clean() to run the
// deletion, then compares steps(), the receipt, the store and the files on disk. The receipt and
// the checkpoint lists collect across calls of clean(), so a test with several runs resets them if
// it looks at them.
class RegistryGarbageCollectionTest : public test::RegistryEngineTest {
protected:
    // A registry volume with three images, two of them sharing a layer, and
    // the person's registry container on it.
    void makeRegistry(const std::string& status = "running", const std::string& policy = "always") {
        // Pushed once per test; each row starts from a copy.
        if (!pushed) {
            // The images are pushed into a folder of their own, which no cleanup touches, so that
            // later rows can copy it again without pushing.
            test::RegistryFixture made(tree.path("pushed/regdata"));
            made.start();
            app = made.push("app", "1", {"app layer", "shared layer"});
            web = made.push("web", "latest", {"web layer", "shared layer"});
            tools = made.push("tools", "v1", {"tools layer"});
            pushed = true;
        }
        std::filesystem::create_directories(tree.path("volumes"));
        // Without an overwrite option this copy throws on files that already exist, so the
        // "volumes" folder must be removed before makeRegistry() is called a second time.
        std::filesystem::copy(tree.path("pushed/regdata"), tree.path("volumes/regdata"),
                              std::filesystem::copy_options::recursive);
        // From here the fixture object stands for the copy, so blobPath() and revisionLink() point
        // at the files the cleanup works on.
        registry.emplace(tree.path("volumes/regdata"));
        setState([&](Json& state) {
            state["containers"].push_back(registryContainer(1, "regdata", status, policy));
            state["volumes"].push_back({{"name", "regdata"}, {"size", 4096}, {"folder", registry->folder()}});
        });
        // The inventory comes from the service's own reader, so the run gets the same fingerprint,
        // container and digests that a real review would hand it.
        for (const auto& container : service->access().instances(kEngine, {}))
            if (container.id == kRegistryID)
                reviewed = service->reader().registryInventory(kEngine, container, "regdata", {});
        ASSERT_EQ(reviewed.repositories.size(), 3u);
        // Drops the calls made by the review, so that steps() starts with the first command of the
        // cleanup.
        recorder->clear();
    }

    // The run with a checkpoint counter; the thrown message, if any.
    std::optional<std::string> clean(const std::set<std::string>& selected,
                                     std::optional<RegistryInventory> inventory = std::nullopt,
                                     const std::string& daemon = kDaemon, std::stop_token stop = {},
                                     std::function<void(int)> onSleep = {}) {
        // The receipt and the store's records are taken at the same moment, so equal indexes in
        // the two lists describe the same checkpoint.
        ContainerStorageServiceTesting::setOnCheckpoint(*service, [this](const ContainerCleanupReceipt& copy) {
            checkpoints.push_back(copy);
            recordsAtCheckpoints.push_back(store.registries());
        });
        // The driver is in place before the run starts and lives until clean() returns, because
        // the run waits on the manual clock between its readiness requests.
        test::ClockDriver driver(clock, std::move(onSleep));
        try {
            // The member receipt is passed in rather than returned, so what was confirmed before a
            // failure can still be read after the exception.
            service->registryCleaning().cleanRegistry(kEngine, daemon, inventory ? *inventory : reviewed, selected,
                                                      receipt, stop);
        } catch (const std::exception& error) {
            // Failures become plain text here, so a test compares one optional string: a message
            // for a failed run, nothing for a completed one.
            return Service::describe(error);
        }
        return std::nullopt;
    }

    // The steps that show what happened to the registry, in order.
    std::vector<std::string> steps() const {
        std::vector<std::string> out;
        // Used with regex_match, which must cover the whole argument. A worker's name has "-gc"
        // after the 36 characters and therefore doesn't count as the temporary registry.
        const std::regex temporary("tessik-registry-[0-9a-f-]{36}");
        for (const auto& call : recorder->calls()) {
            const auto& a = call.arguments;
            if (call.executable == "/usr/bin/curl") {
                const std::string url = a.back();
                if (const auto at = url.find("/v2/"); at != std::string::npos) out.push_back(a[10] + " " + url.substr(at));
                continue;
            }
            // For "update --restart no ID" the third argument is the policy, giving "update no".
            // In "create --name X" and "rm --force X" below, the same position holds the name.
            // Commands that match no branch, such as listings and the start of the worker, are
            // left out.
            if (a[0] == "update") out.push_back("update " + a[2]);
            else if (a[0] == "stop") out.push_back(a[1] == kRegistryID ? "stop registry" : "stop temporary");
            else if (a[0] == "start" && a[1] == kRegistryID) out.push_back("start registry");
            else if (a[0] == "run" || a[0] == "port") out.push_back(a[0]);
            else if (a[0] == "create" && a[2].ends_with("-gc")) out.push_back("worker");
            else if (a[0] == "rm" && a[2].ends_with("-gc")) out.push_back("remove worker");
            else if (a[0] == "rm" && std::regex_match(a[2], temporary)) out.push_back("remove temporary");
        }
        return out;
    }

    // The failure table's rows of the work, or of the end phase.
    void failurePoints(bool endPhase);

    // The path of a repository's lowest digest, as the set is sorted. Each repository here was
    // pushed once with one image, so that is its only manifest. The repository must have at least
    // one; a name that wasn't reviewed gives an empty string.
    std::string manifestPath(const std::string& repository) const {
        for (const auto& r : reviewed.repositories)
            if (r.name == repository) return "/v2/" + repository + "/manifests/" + *r.manifests.begin();
        return {};
    }

    // Optional because each makeRegistry() replaces it with a fixture over a fresh copy.
    std::optional<test::RegistryFixture> registry;
    bool pushed = false;
    test::RegistryFixture::Pushed app, web, tools;
    RegistryInventory reviewed;
    ContainerCleanupReceipt receipt;
    std::vector<ContainerCleanupReceipt> checkpoints;
    std::vector<std::vector<StoppedRegistry>> recordsAtCheckpoints;
};

// The full path of a run. "app" shares a layer with the kept "web", so the test also shows that
// collection goes by what is still referenced and not by what the deleted images used.
TEST_F(RegistryGarbageCollectionTest, DeletesTheSelectedRepositoriesAndPutsARunningRegistryBack) {
    ASSERT_TRUE(test::RegistryFixture::installed()) << "scripts/setup.sh installs docker-registry";
    makeRegistry("running", "always");

    EXPECT_EQ(clean({"app", "tools"}), std::nullopt);

    // Deletions in the reviewed order, manifests ascending.
    std::vector<std::string> deletions, removed;
    // The expected lists follow the reviewed inventory rather than a fixed order of names, so the
    // test holds whichever of the two the reader lists first.
    for (const auto& repository : reviewed.repositories) {
        if (repository.name == "web") continue;
        deletions.push_back("DELETE " + manifestPath(repository.name));
        removed.push_back(repository.name);
    }
    // The policy is set to "no" before the stop, so that an engine restart in the middle of the
    // work can't bring the registry back onto the volume. Putting it back runs the other way
    // round: the policy first, then the start.
    std::vector<std::string> expected{"update no", "stop registry", "run", "port", "GET /v2/"};
    expected.insert(expected.end(), deletions.begin(), deletions.end());
    expected.insert(expected.end(), {"stop temporary", "worker", "remove worker", "remove temporary", "update always",
                                     "start registry"});
    EXPECT_EQ(steps(), expected);
    // Two repositories with one manifest each.
    EXPECT_EQ(receipt.deletedManifestCount, 2);
    EXPECT_EQ(receipt.removedRepositories, removed);
    EXPECT_TRUE(receipt.issues.empty()) << receipt.issues.front();

    // One checkpoint per deletion and one at the end; the record was kept,
    // ready to start the registry again, while it was paused.
    ASSERT_EQ(checkpoints.size(), 3u);
    // The first checkpoint already carries the first deletion, so a run that ends there still has
    // it on record.
    EXPECT_EQ(checkpoints[0].deletedManifestCount, 1);
    EXPECT_EQ(checkpoints[2], receipt);
    // The record holds the policy from before the pause, "always", and not the "no" the container
    // has at that moment. The last value says that the registry was running and needs a start.
    EXPECT_EQ(recordsAtCheckpoints[0],
              (std::vector<StoppedRegistry>{{kEngine.socketLocation, kDaemon, kRegistryID, "registry", "always", true}}));
    EXPECT_TRUE(store.registries().empty());

    const Json after = container(kRegistryID);
    EXPECT_EQ(after["status"], "running");
    EXPECT_EQ(after["restartPolicy"], "always");
    // Only the person's registry is left in the engine's state.
    EXPECT_EQ(home.state().read()["containers"].size(), 1u) << "the temporary registry and the worker are gone";

    // The deleted images' blobs are collected; the kept image is whole and
    // served by a fresh registry over the same folder.
    for (const auto& digest : {app.manifest, app.layers[0], app.config, tools.manifest, tools.layers[0]})
        EXPECT_FALSE(std::filesystem::exists(registry->blobPath(digest))) << digest;
    // The second layer is the one shared with "app". It must survive although a deleted image used
    // it too.
    for (const auto& digest : {web.manifest, web.layers[0], web.layers[1], web.config})
        EXPECT_TRUE(std::filesystem::exists(registry->blobPath(digest))) << digest;
    // A new registry process reads the collected folder from disk, so these answers show what is
    // really there: the kept tag and the shared blob are served, the deleted tag is not.
    registry->start();
    EXPECT_EQ(registry->status("GET", "/v2/web/manifests/latest"), "200");
    EXPECT_EQ(registry->status("GET", "/v2/web/blobs/" + web.layers[1]), "200");
    EXPECT_EQ(registry->status("GET", "/v2/app/manifests/1"), "404");
}

// With the registry stopped and its policy already "no", there is nothing to pause: no update and
// no stop at the start, and no update or start at the end.
TEST_F(RegistryGarbageCollectionTest, AStoppedRegistryWithoutRestartIsLeftAsItWas) {
    ASSERT_TRUE(test::RegistryFixture::installed()) << "scripts/setup.sh installs docker-registry";
    makeRegistry("exited", "no");

    EXPECT_EQ(clean({"web"}), std::nullopt);

    EXPECT_EQ(steps(), (std::vector<std::string>{"run", "port", "GET /v2/", "DELETE " + manifestPath("web"),
                                                 "stop temporary", "worker", "remove worker", "remove temporary"}));
    EXPECT_EQ(receipt.removedRepositories, std::vector<std::string>{"web"});
    // One checkpoint for the single deletion and one at the end.
    ASSERT_EQ(recordsAtCheckpoints.size(), 2u);
    EXPECT_TRUE(recordsAtCheckpoints[0].empty()) << "nothing was changed, so nothing is recorded";
    EXPECT_TRUE(store.registries().empty());
    // The run must not start a registry that it found stopped.
    EXPECT_EQ(container(kRegistryID)["status"], "exited");
    // The shared layer stays for app; web's own layer goes.
    EXPECT_TRUE(std::filesystem::exists(registry->blobPath(web.layers[1])));
    EXPECT_FALSE(std::filesystem::exists(registry->blobPath(web.layers[0])));
}

// Each failure point: the message, and how the registry and its record are
// left. Scripts match fake-docker commands; "T" stands for the temporary
// name. Failures of the work, or of putting the registry back (an issue
// line each).
TEST_F(RegistryGarbageCollectionTest, EachWorkFailurePutsTheRegistryBack) {
    ASSERT_TRUE(test::RegistryFixture::installed()) << "scripts/setup.sh installs docker-registry";
    failurePoints(false);
}

TEST_F(RegistryGarbageCollectionTest, EachEndPhaseFailureBecomesAnIssueAndKeepsTheRecord) {
    ASSERT_TRUE(test::RegistryFixture::installed()) << "scripts/setup.sh installs docker-registry";
    failurePoints(true);
}

// Runs one half of the table: the rows without an issue line when endPhase is false, the rows with
// one when it is true. Each row sets up a registry, plants its failure, cleans "app", checks what
// is left and resets the engine for the next row.
void RegistryGarbageCollectionTest::failurePoints(bool endPhase) {
    const std::string T = "tessik-registry-[0-9a-f-]{36}";
    // A scripted answer that takes the place of the command: fake-docker gives this status and
    // output and the command has no effect.
    auto script = [](std::vector<std::string> match, int status, std::string output = "") {
        return Json{{"match", std::move(match)}, {"status", status}, {"output", std::move(output)}};
    };
    // Adds a side effect to a command that still does its own work. Stopping the temporary
    // registry can so both succeed and let something else happen at that moment.
    auto effect = [](std::vector<std::string> match, Json effects) {
        effects["match"] = std::move(match);
        effects["passThrough"] = true;
        return effects;
    };
    // "run" followed by sixteen wildcards, one pattern per argument, so the row doesn't depend on
    // the exact options of the command.
    std::vector<std::string> runPattern{"run"};
    runPattern.resize(17, ".*");
    const std::vector<std::string> stopTemporary{"stop", T};

    struct Row {
        const char* name;
        std::string policy;
        std::string status;
        // A function, so that the scripts are built when the row's turn comes.
        std::function<Json()> scripts;
        // Alters what the run is told, not the engine: a stale inventory or daemon ID looks to the
        // run as if the engine had changed since the review. Empty for rows that need none.
        std::function<void(RegistryInventory&, std::string& daemon)> change;
        // The message thrown by the run; nothing when the work itself succeeded and only putting
        // things back failed.
        std::optional<std::string> error;
        std::string issuePrefix;  // empty: no issue
        std::string statusAfter;
        std::string policyAfter;
        // Three outcomes: nothing for no record, otherwise a record whose needsStart has this
        // value.
        std::optional<bool> recordNeedsStart;  // nothing: no record afterwards
    };
    const std::string engineChanged = Reader::kEngineChanged;
    // The rows follow the order of a run: checks before any change, the pause, the temporary
    // registry, the collection, and last the removal and putting back. In the rows without an
    // issue, the registry ends with the status and policy it began with, wherever the work broke
    // off.
    const std::vector<Row> rows{
        {"engine changed before", "always", "running", [] { return Json::array(); },
         [](RegistryInventory&, std::string& daemon) { daemon = "DAEMON:OTHER"; }, engineChanged, "", "running",
         "always", std::nullopt},
        {"registry gone", "always", "running", [] { return Json::array(); },
         [](RegistryInventory& inventory, std::string&) { inventory.container.id = hexID(9); },
         Cleaning::kRegistryDisappeared, "", "running", "always", std::nullopt},
        {"seven-digit retry count", "on-failure:1234567", "running", [] { return Json::array(); }, {},
         "registry has a restart setting Dravik can\u2019t put back. Nothing was changed.", "", "running",
         "on-failure:1234567", std::nullopt},
        {"update fails", "always", "running",
         [&] { return Json::array({script({"update", "--restart", "no", kRegistryID}, 1, "update refused")}); }, {},
         "update refused", "", "running", "always", std::nullopt},
        {"stop fails", "on-failure:3", "running",
         [&] { return Json::array({script({"stop", kRegistryID}, 1, "stop refused")}); }, {}, "stop refused", "",
         "running", "on-failure:3", std::nullopt},
        {"stop fails without a policy", "no", "running",
         [&] { return Json::array({script({"stop", kRegistryID}, 1, "stop refused")}); }, {}, "stop refused", "",
         "running", "no", std::nullopt},
        {"changed while paused", "always", "running", [] { return Json::array(); },
         [](RegistryInventory& inventory, std::string&) { inventory.fingerprint = std::string(64, 'f'); },
         Cleaning::kRegistryChangedWhilePaused, "", "running", "always", std::nullopt},
        {"run fails", "always", "running", [&] { return Json::array({script(runPattern, 125, "no such image")}); },
         {}, "no such image", "", "running", "always", std::nullopt},
        {"published on every address", "always", "exited",
         [&] { return Json::array({script({"port", T, "5000/tcp"}, 0, "0.0.0.0:49153")}); }, {},
         Cleaning::kTemporaryRegistryNotLocal, "", "exited", "always", std::nullopt},
        {"two mappings", "always", "running",
         [&] { return Json::array({script({"port", T, "5000/tcp"}, 0, "127.0.0.1:49153\n127.0.0.1:49154")}); }, {},
         Cleaning::kTemporaryRegistryNotLocal, "", "running", "always", std::nullopt},
        {"temporary stop fails", "always", "running",
         [&] { return Json::array({script(stopTemporary, 1, "stuck")}); }, {}, "stuck", "", "running", "always",
         std::nullopt},
        {"another writer", "always", "running",
         [&] {
             // A second running container on the same volume turns up just as the temporary
             // registry stops, after the deletions and before the collection. The run must refuse
             // to collect, as blobs being pushed aren't referenced by a manifest yet.
             Json writer = registryContainer(7, "regdata", "running", "no");
             writer["name"] = "/pusher";
             return Json::array({effect(stopTemporary, {{"addContainer", writer}})});
         },
         {}, Cleaning::kVolumeStillWritten, "", "running", "always", std::nullopt},
        {"engine restarted", "always", "running",
         [&] { return Json::array({effect(stopTemporary, {{"daemonID", "DAEMON:NEW"}})}); }, {}, engineChanged, "",
         "running", "always", std::nullopt},
        {"collection fails", "always", "running",
         [&] { return Json::array({script({"start", T + "-gc"}, 1, "collection refused")}); }, {},
         "collection refused", "", "running", "always", std::nullopt},
        {"worker not removed", "always", "running",
         [&] {
             // Matches the listing that looks up the worker by name. The backslashes make "^" and
             // "$" literal, since they are part of the filter's text and the match is itself a
             // pattern. With "times" at 2 the refusal is given twice, and the text shows up both
             // as the run's error and in the issue. The registry stays stopped because a worker
             // that may still run could delete blobs under it.
             return Json::array({Json{{"match", {"container", "ls", "--all", "--quiet", "--filter", "name=\\^/" + T + "-gc\\$"}},
                                      {"status", 1},
                                      {"output", "listing refused"},
                                      {"times", 2}}});
         },
         {}, "listing refused",
         "The cleanup worker could not be stopped. The original registry is left stopped to protect its data. "
         "listing refused",
         "exited", "always", true},
        {"temporary not removed", "always", "running",
         [&] { return Json::array({script({"rm", "--force", T}, 1, "removal refused")}); }, {}, std::nullopt,
         "Temporary registry tessik-registry-", "exited", "always", true},
        {"policy not put back", "unless-stopped", "running",
         [&] { return Json::array({script({"update", "--restart", "unless-stopped", kRegistryID}, 1, "no")}); }, {},
         std::nullopt,
         "registry\u2019s restart setting couldn\u2019t be put back to unless-stopped. Set it in Test Engine.",
         "running", "no", true},
        {"start fails", "always", "running",
         [&] { return Json::array({script({"start", kRegistryID}, 1, "start refused")}); }, {}, std::nullopt,
         "The original registry could not be restarted. Open Test Engine to restore it.", "exited", "always", true},
    };
    for (const auto& row : rows) {
        // Skips the other half of the table. With endPhase false, "stop fails" has no prefix and
        // runs; with endPhase true it is skipped and "start fails" runs.
        if (row.issuePrefix.empty() == endPhase) continue;
        SCOPED_TRACE(row.name);
        makeRegistry(row.status, row.policy);
        // The scripts go in after makeRegistry(), so that the commands of the review can't use
        // them up.
        setState([&](Json& state) { state["scripts"] = row.scripts(); });
        // A copy, so that a row's change doesn't reach the reviewed inventory.
        RegistryInventory inventory = reviewed;
        std::string daemon = kDaemon;
        if (row.change) row.change(inventory, daemon);

        const auto error = clean({"app"}, inventory, daemon);

        EXPECT_EQ(error, row.error);
        if (row.issuePrefix.empty()) {
            EXPECT_TRUE(receipt.issues.empty()) << receipt.issues.front();
        } else {
            ASSERT_EQ(receipt.issues.size(), 1u);
            // Only the beginning is compared, as one of the messages goes on with the random name
            // of the temporary registry.
            EXPECT_TRUE(receipt.issues[0].starts_with(row.issuePrefix)) << receipt.issues[0];
        }
        const Json after = container(kRegistryID);
        EXPECT_EQ(after["status"], row.statusAfter);
        EXPECT_EQ(after["restartPolicy"], row.policyAfter);
        const auto records = store.registries();
        // Tests whether a value is present, not whether it is true: a row with false would still
        // expect a record.
        if (row.recordNeedsStart) {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].needsStart, *row.recordNeedsStart);
            // The record keeps the policy from before the pause, even where the container is left
            // with another. After "policy not put back" the container has "no" and the record
            // "unless-stopped", which is what a later attempt needs.
            EXPECT_EQ(records[0].restartPolicy, row.policy);
        } else {
            EXPECT_TRUE(records.empty());
        }
        // A script leaves the state once it is used up. One that remains means the run never got
        // to that command, and the row would have passed without its failure.
        EXPECT_FALSE(home.state().read()["scripts"].size()) << "every scripted failure was reached";

        // A fresh engine for the next row.
        home.endServers();
        // The daemon ID is put back as well, since the "engine restarted" row changes it and the
        // next review would otherwise see another engine than kDaemon.
        setState([](Json& state) {
            state["containers"] = Json::array();
            state["volumes"] = Json::array();
            state["scripts"] = Json::array();
            state["daemonID"] = kDaemon;
        });
        // Makes room for the next copy of the pushed volume, which stays untouched beside it.
        std::filesystem::remove_all(tree.path("volumes"));
        // The end phase rows leave a record on purpose. It has to go, or the next row would count
        // two or find one where it expects none.
        for (const auto& record : store.registries()) store.forget(record.containerID);
        receipt = {};
        checkpoints.clear();
        recordsAtCheckpoints.clear();
    }
}

// If the registry runs again while blobs are being collected, the run can't know what was pushed
// in between. It compares the volume with the review afterwards and names the kept repositories
// that miss something.
TEST_F(RegistryGarbageCollectionTest, ARegistryStartedDuringCollectionIsReportedAndNotStartedAgain) {
    ASSERT_TRUE(test::RegistryFixture::installed()) << "scripts/setup.sh installs docker-registry";
    makeRegistry("running", "always");
    // Somebody starts the registry as the worker is made, and a layer of
    // the kept image, present at review, is lost meanwhile.
    setState([&](Json& state) {
        // Creating the worker is the hook because it lies after the last check of the volume and
        // before the collection starts. The command passes through, so the worker is made as
        // usual.
        state["scripts"] = Json::array({{{"match", {"create", "--name", "tessik-registry-[0-9a-f-]{36}-gc", ".*", ".*",
                                                    ".*", ".*", ".*", ".*", ".*", ".*", ".*", ".*", ".*"}},
                                         {"startContainer", kRegistryID},
                                         {"removePaths", {registry->blobPath(web.layers[0])}},
                                         {"passThrough", true}}});
    });

    EXPECT_EQ(clean({"app"}), std::nullopt);

    // "web" is named because its own layer was there at review and is gone now. "app" lost its
    // blobs too, but it was selected for deletion and isn't reported.
    EXPECT_EQ(receipt.issues,
              std::vector<std::string>{
                  "registry was started during cleanup, and images pushed then lost layers: web. Push them again."});
    // The policy is still put back; only the start is left out, as the registry is already
    // running.
    EXPECT_EQ(steps().back(), "update always") << "not started again";
    EXPECT_TRUE(store.registries().empty());
    EXPECT_EQ(receipt.removedRepositories, std::vector<std::string>{"app"});
}

// A deletion that fails halfway must not take back what was confirmed before it.
TEST_F(RegistryGarbageCollectionTest, AFailedSecondDeletionKeepsTheConfirmedCount) {
    ASSERT_TRUE(test::RegistryFixture::installed()) << "scripts/setup.sh installs docker-registry";
    makeRegistry("running", "always");
    // The second repository's manifest goes from the volume after the
    // pause was verified, so its DELETE answers 404.
    std::vector<std::string> order;
    // Which of the two is deleted second depends on the reviewed order, so it is worked out here
    // instead of assumed.
    for (const auto& repository : reviewed.repositories)
        if (repository.name != "web") order.push_back(repository.name);
    const auto& second = order[1] == "app" ? app : tools;
    // The "port" command runs after the volume was compared with the review and before the first
    // DELETE. Removing the link earlier would change the fingerprint and end the run with another
    // error.
    setState([&](Json& state) {
        state["scripts"] = Json::array({{{"match", {"port", "tessik-registry-[0-9a-f-]{36}", "5000/tcp"}},
                                         {"removePaths", {registry->revisionLink(order[1], second.manifest)}},
                                         {"passThrough", true}}});
    });

    EXPECT_EQ(clean({"app", "tools"}),
              "The local registry did not confirm deletion. Refresh to inspect partial results.");

    // The first DELETE was confirmed and counts, but a run that failed names no repository as
    // removed.
    EXPECT_EQ(receipt.deletedManifestCount, 1);
    EXPECT_TRUE(receipt.removedRepositories.empty());
    // One checkpoint for the confirmed deletion and one at the end, which a failed run makes too.
    EXPECT_EQ(checkpoints.size(), 2u);
    EXPECT_EQ(steps().back(), "start registry");
    EXPECT_TRUE(store.registries().empty());
}

TEST_F(RegistryGarbageCollectionTest, ATemporaryRegistryThatNeverAnswersIsAskedTwentyTimes) {
    ASSERT_TRUE(test::RegistryFixture::installed()) << "scripts/setup.sh installs docker-registry";
    makeRegistry("running", "always");
    // A port on which nothing listens, so each readiness request is refused at once.
    const int closed = test::freeLoopbackPort();
    setState([&](Json& state) {
        // The script replaces the answer of "port" and nothing else: the temporary registry really
        // runs, but the run is sent to the closed port.
        state["scripts"] = Json::array({{{"match", {"port", "tessik-registry-[0-9a-f-]{36}", "5000/tcp"}},
                                         {"output", "127.0.0.1:" + std::to_string(closed) + "\n"}}});
    });

    EXPECT_EQ(clean({"app"}), Cleaning::kTemporaryRegistryNotReady);

    int requests = 0;
    for (const auto& step : steps()) requests += step == "GET /v2/";
    // Each attempt is one curl call, so the count shows both that the run keeps trying and that it
    // gives up at its limit.
    EXPECT_EQ(requests, Cleaning::kReadinessAttempts);
    EXPECT_EQ(steps().back(), "start registry");
    // The temporary registry is removed although it never answered.
    EXPECT_EQ(home.state().read()["containers"].size(), 1u);
}

TEST_F(RegistryGarbageCollectionTest, AStopWhileWaitingStillPutsTheRegistryBack) {
    ASSERT_TRUE(test::RegistryFixture::installed()) << "scripts/setup.sh installs docker-registry";
    makeRegistry("running", "always");
    const int closed = test::freeLoopbackPort();
    setState([&](Json& state) {
        state["scripts"] = Json::array({{{"match", {"port", "tessik-registry-[0-9a-f-]{36}", "5000/tcp"}},
                                         {"output", "127.0.0.1:" + std::to_string(closed)}}});
    });
    std::stop_source stop;

    // Sleeps are counted from 1 and a request comes before each of them: request, sleep 1,
    // request, sleep 2, request, sleep 3. At the stop three requests have been made, which gives
    // the lower bound below.
    EXPECT_EQ(clean({"app"}, std::nullopt, kDaemon, stop.get_token(), [&](int sleep) {
                  if (sleep == 3) stop.request_stop();
              }),
              LocalContainerCommandRunner::kInterrupted);

    int requests = 0;
    for (const auto& step : steps()) requests += step == "GET /v2/";
    // The third pause may end before the stop is seen; the fourth cannot.
    EXPECT_GE(requests, 3);
    EXPECT_LE(requests, 4);
    // The stop ends the work only. The commands that remove the temporary registry and put the
    // person's registry back must still run, although the token they come after is already
    // stopped.
    EXPECT_TRUE(receipt.issues.empty()) << receipt.issues.front();
    EXPECT_EQ(home.state().read()["containers"].size(), 1u) << "the temporary registry is gone";
    EXPECT_EQ(container(kRegistryID)["status"], "running");
    EXPECT_EQ(container(kRegistryID)["restartPolicy"], "always");
    EXPECT_TRUE(store.registries().empty());
}

// Names and digests from the inventory become parts of a URL path, so a malformed one has to end
// the run before any DELETE is sent.
TEST_F(RegistryGarbageCollectionTest, NamesAndDigestsAreCheckedBeforeAnyRequest) {
    ASSERT_TRUE(test::RegistryFixture::installed()) << "scripts/setup.sh installs docker-registry";
    makeRegistry("exited", "always");
    // A repository with a name only: no manifests and no layers.
    auto named = [](std::string name) {
        RegistryRepository repository;
        repository.name = std::move(name);
        return repository;
    };
    struct Row {
        const char* name;
        std::function<void(RegistryInventory&)> change;
        std::set<std::string> selected;
        std::optional<std::string> error;
    };
    // In the first two rows "../" would lead the request to another path than the one reviewed. In
    // the third, "absent" isn't in the inventory and "empty" has no manifest, so there is nothing
    // to delete and the run completes.
    const std::vector<Row> rows{
        {"invalid name", [&](RegistryInventory& r) { r.repositories.insert(r.repositories.begin(), named("Web/../x")); },
         {"Web/../x"}, Cleaning::kInvalidRepositoryIdentity},
        {"invalid digest",
         [](RegistryInventory& r) {
             for (auto& repository : r.repositories)
                 if (repository.name == "app") repository.manifests = {"sha256:../../web"};
         },
         {"app"}, Cleaning::kInvalidManifestIdentity},
        {"unknown name and no manifests",
         [&](RegistryInventory& r) { r.repositories.push_back(named("empty")); }, {"absent", "empty"}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RegistryInventory inventory = reviewed;
        row.change(inventory);
        // The rows share one engine, so the calls of the row before are dropped first.
        recorder->clear();
        EXPECT_EQ(clean(row.selected, inventory), row.error);
        for (const auto& step : steps()) EXPECT_FALSE(step.starts_with("DELETE")) << step;
        EXPECT_TRUE(store.registries().empty());
        // Also after the refused rows the policy is back at "always".
        EXPECT_EQ(container(kRegistryID)["restartPolicy"], "always");
    }
}

// A DELETE is confirmed by 202 alone and the readiness GET by 200. Another success code isn't
// enough: "ok" answers a DELETE with 200 and must fail just like the 404.
TEST(RegistryGarbageCollection, RegistryRequestsConfirmOnlyTheExpectedStatus) {
    test::FakeEngineServer server{test::FakeEngineServer::Loopback{}};
    server.route("GET", "/v2/", 200, "{}");
    server.route("DELETE", "/v2/app/manifests/accepted", 202, "");
    server.route("DELETE", "/v2/app/manifests/ok", 200, "");
    server.route("DELETE", "/v2/app/manifests/gone", 404, "{}");
    const std::string address = "127.0.0.1:" + std::to_string(server.port());
    // No server listens here, which covers a request that gets no status at all.
    const int closed = test::freeLoopbackPort();
    const std::string deletion = "The local registry did not confirm deletion. Refresh to inspect partial results.";
    const std::string readiness = "The local registry did not confirm readiness. Refresh to inspect partial results.";
    struct Row {
        std::string address, path, method;
        std::optional<std::string> error;
    };
    const std::vector<Row> rows{
        {address, "/v2/", "GET", std::nullopt},
        {address, "/v2/app/manifests/accepted", "DELETE", std::nullopt},
        {address, "/v2/app/manifests/ok", "DELETE", deletion},
        {address, "/v2/app/manifests/gone", "DELETE", deletion},
        {address, "/v2/missing", "GET", readiness},
        {"127.0.0.1:" + std::to_string(closed), "/v2/app/manifests/accepted", "DELETE", deletion},
    };
    auto recorder = std::make_shared<test::RecordingContainerRunner>();
    StoppedRegistryStore store{nullptr};
    test::ManualClock clock;
    // The home folder doesn't exist and no tools are given, as registryHTTP() needs only the
    // runner to start curl.
    Service service(recorder, "/nonexistent", {}, {}, store, clock);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method + " " + row.path);
        std::optional<std::string> error;
        try {
            const std::string output = service.registryCleaning().registryHTTP(row.address, row.path, row.method, {});
            // The output ends with the status on a line of its own, after the body, because of the
            // "--write-out" argument checked below.
            EXPECT_TRUE(output.ends_with(row.method == "DELETE" ? "\n202" : "\n200")) << output;
        } catch (const ContainerStorageError& failure) {
            // Only the service's own error type is caught, so an exception of another kind fails
            // the test.
            error = failure.message();
        }
        EXPECT_EQ(error, row.error);
    }
    // The first row's call. "--fail" turns a 404 into a failed command, but a 200 for a DELETE is
    // a success to curl, so the written status is needed as well. "--noproxy *" keeps a proxy set
    // in the environment from taking over a loopback request. steps() relies on the method's place
    // in this list.
    EXPECT_EQ(recorder->calls()[0].executable, "/usr/bin/curl");
    EXPECT_EQ(recorder->calls()[0].arguments,
              (std::vector<std::string>{"--silent", "--show-error", "--fail", "--noproxy", "*", "--connect-timeout", "2",
                                        "--max-time", "15", "--request", "GET", "--write-out", "\n%{http_code}",
                                        "http://" + address + "/v2/"}));
}

TEST(RegistryGarbageCollection, ThePolicyMatcherAgreesWithTheRegularExpression) {
    // The expression is the rule the matcher is held to. The retry count has one to six digits:
    // "on-failure:123456" and "on-failure:0" match, while "on-failure:1234567", "on-failure:" and
    // "on-failure:-1" don't. Case and trailing spaces count too, so "No" and "always " are
    // refused.
    const std::regex pattern("^(no|always|unless-stopped|on-failure(:[0-9]{1,6})?)$");
    for (const std::string policy :
         {"no", "always", "unless-stopped", "on-failure", "on-failure:3", "on-failure:123456", "on-failure:1234567",
          "on-failure:", "on-failure:-1", "on-failure:3x", "", "No", "always ", "never", "on-failure:0"}) {
        EXPECT_EQ(Cleaning::isRestorablePolicy(policy), std::regex_match(policy, pattern)) << policy;
    }
}

// Builds two inventories by hand, before and after a cleanup, where a digest counts as present if
// it is a key of blobBytes. The sizes play no part in the expected result.
TEST(RegistryGarbageCollection, DamagedRepositoriesAreKeptOnesThatLostWhatTheyHad) {
    auto repository = [](std::string name, std::set<std::string> layers, std::set<std::string> manifests) {
        RegistryRepository r;
        r.name = std::move(name);
        r.layers = std::move(layers);
        r.manifests = std::move(manifests);
        return r;
    };
    RegistryInventory reviewed;
    // "old" refers to L9, which has no entry in the blob sizes below, so it was damaged before the
    // cleanup and mustn't be blamed on it.
    reviewed.repositories = {repository("web", {"L1", "L2"}, {"M1"}), repository("old", {"L9"}, {"M9"}),
                             repository("app", {"L3"}, {"M3"})};
    reviewed.blobBytes = {{"L1", 1}, {"L2", 1}, {"M1", 1}, {"M9", 1}, {"L3", 1}, {"M3", 1}};  // L9 already lost
    RegistryInventory after;
    // "app" is emptied by its deletion, while "new" and "zeta" were pushed after the review.
    after.repositories = {repository("web", {"L1", "L2"}, {"M1"}), repository("old", {"L9"}, {"M9"}),
                          repository("app", {}, {}), repository("new", {"L7"}, {"M7"}),
                          repository("zeta", {"L1"}, {"M1"})};
    after.blobBytes = {{"M1", 1}, {"L1", 1}, {"M9", 1}, {"M7", 1}};  // L2 and L7 lost now

    // "web" had L2 at review and lacks it now. "new" wasn't reviewed and lacks L7, so it counts as
    // well. "old" lacks only what was already lost, and "zeta" has both L1 and M1. The inventory
    // lists "web" before "new", yet the result is sorted by name.
    EXPECT_EQ(Cleaning::damagedRepositories(after, reviewed, {"app"}), (std::vector<std::string>{"new", "web"}));
    // Selected repositories are passed over even if they miss blobs. "app" isn't selected this
    // time, but it refers to nothing any more and so can't miss anything.
    EXPECT_EQ(Cleaning::damagedRepositories(after, reviewed, {"web", "new"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace dravik
