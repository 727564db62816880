/*
 * Checks the records exchanged between an agent and the app, both as stored JSON text and as
 * values that change state. The first tests encode requests, responses, proposals and presence,
 * read them back, and then damage the text to show that decoding refuses the whole record. The
 * next ones run a proposal through complete, which records a receipt, and settled, which decides
 * how an abandoned proposal ended from its state, its plan id and the receipts. The last ones
 * cover equality, which the round trips rely on, and the client name shown to people. Times are
 * passed in as kNow, so results don't depend on the clock.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "agent/AgentClientName.h"
#include "agent/AgentProposal.h"
#include "agent/AgentRecords.h"
#include "core/json/JsonCoding.h"

namespace dravik {
namespace {

using test::kNow;
using State = AgentProposal::State;

// Fixed ids, so the stored text can be compared exactly. Their letters are upper case, the form in
// which ids are written.
const Uuid kID = *Uuid::parse("0D15C0DE-F1A1-4E00-8000-000000000001");
const Uuid kPlan = *Uuid::parse("0D15C0DE-F1A1-4E00-8000-000000000002");
const Uuid kReceipt = *Uuid::parse("0D15C0DE-F1A1-4E00-8000-000000000003");

// Fills the optional fields with values that are easy to lose in storage: a path with a non-ASCII
// letter and a space, a false that must not turn into absent, and a byte count too large for 32
// bits.
AgentRequest fullRequest() {
    AgentRequest r = test::makeRequest(AgentRequest::Kind::restore, kNow, kID);
    r.client = "claude-code";
    r.volumeID = "startup-volume";
    r.paths = std::vector<std::string>{"/home/p/.cache/a", "/home/p/ü b"};
    r.reason = "Old caches";
    r.receiptID = kReceipt;
    r.itemPath = "/home/p/.cache/a";
    r.suggestions = std::vector<std::string>{"caches:/home/p/.cache/a"};
    r.freeSpaceNow = false;
    r.freeUpBytes = 5'000'000'000;
    return r;
}

// Sets the optional fields, including two lists that are present but empty. Those must come back
// as empty lists, because equality tells an empty list from an absent one.
AgentProposal fullProposal() {
    AgentProposal p = test::makeProposal(State::awaitingReview);
    p.id = kID;
    p.client = "codex";
    p.requestedPaths = {"/home/p/.cache/a"};
    p.volumeName = "Computer";
    p.planID = kPlan;
    p.included = {{"/home/p/.cache/a", "a", 1'500, "safe", "caches"}};
    p.skipped = {{"/etc", "Protected by the system."}};
    p.expectedBytes = 1'500;
    p.receiptID = kReceipt;
    p.movedBytes = 1'500;
    p.movedItemCount = 1;
    p.failures = std::vector<AgentProposal::Skipped>{};
    // The largest signed 32-bit value. One more is refused, as the unreadable variants show, so
    // this marks the upper end of what can be read.
    p.ownerPID = 2'147'483'647;
    p.ownerStart = 123'456'789'012;
    p.requestedSuggestions = std::vector<std::string>{};
    p.queuePosition = 2;
    p.waitingBehind = "Waiting behind the review of Claude Code.";
    p.freeSpaceNow = true;
    p.requestedFreeUpBytes = 1'000'000'000;
    return p;
}

// Goes through the stored text and not just a Json value, so number formats, escaping and date
// text are covered too.
template <class Record>
Record roundTrip(const Record& record) {
    return json::decodeText<Record>(json::encodeTessik(record));
}

// The full records show that no field is dropped or swapped, and the minimal ones that unset
// fields stay unset. A field added to a record should also be set in fullRequest or fullProposal,
// or its loss in storage would go unnoticed here.
TEST(AgentRecords, RoundTripWithEveryFieldAndWithNone) {
    const AgentRequest minimalRequest = test::makeRequest(AgentRequest::Kind::scan, kNow, kID);
    const AgentProposal minimalProposal = test::makeProposal(State::queued);
    EXPECT_EQ(roundTrip(fullRequest()), fullRequest());
    EXPECT_EQ(roundTrip(minimalRequest), minimalRequest);
    EXPECT_EQ(roundTrip(fullProposal()), fullProposal());
    EXPECT_EQ(roundTrip(minimalProposal), minimalProposal);
    const AgentResponse response{kID, true, "Scan started.", kNow};
    EXPECT_EQ(roundTrip(response), response);
    // Presence is compared field by field, where the other records are compared as a whole.
    const AgentAppPresence presence = roundTrip(AgentAppPresence{4242, "/usr/bin/dravik", "1.2", kNow});
    EXPECT_EQ(presence.pid, 4242);
    EXPECT_EQ(presence.bundlePath, "/usr/bin/dravik");
    EXPECT_EQ(presence.version, "1.2");
    EXPECT_EQ(presence.startedAt, kNow);

    // The stored form: exact keys, enumerations by raw text, upper-case ids,
    // whole-second dates, and an empty optional left out rather than null.
    const Json stored = json::parse(json::encodeTessik(minimalProposal));
    EXPECT_EQ(stored.at("state"), "queued");
    // The raw text can differ from the enumerator's name: awaitingReview is stored as
    // "awaiting_review". The enumerator's spelling is refused on reading.
    EXPECT_EQ(json::parse(json::encodeTessik(fullProposal())).at("state"), "awaiting_review");
    Json request = json::parse(json::encodeTessik(minimalRequest));
    // Comparing the whole object also proves that no other key is written for a request with
    // nothing optional set.
    EXPECT_EQ(request, Json::parse(R"({"id": "0D15C0DE-F1A1-4E00-8000-000000000001", "kind": "scan",
                                        "createdAt": "2027-01-15T08:00:00Z"})"));
    EXPECT_EQ(json::encodeTessik(fullProposal()).find("null"), std::string::npos);
}

TEST(AgentRecords, NullReadsAsAbsentAndIdsInEitherCase) {
    // A key the record doesn't know, even one with nested content, is ignored and doesn't make the
    // request unreadable. The lower-case id must equal kID, which was parsed from upper case.
    const auto request = json::decodeText<AgentRequest>(
        R"({"id": "0d15c0de-f1a1-4e00-8000-000000000001", "kind": "propose", "createdAt": "2027-01-15T08:00:00Z",
            "client": null, "paths": null, "freeUpBytes": null, "unknown": {"deep": [1, 2]}})");
    EXPECT_EQ(request.id, kID);
    EXPECT_EQ(request.kind, AgentRequest::Kind::propose);
    EXPECT_EQ(request.client, std::nullopt);
    EXPECT_EQ(request.paths, std::nullopt);
    EXPECT_EQ(request.freeUpBytes, std::nullopt);

    Json proposal = json::parse(json::encodeTessik(fullProposal()));
    // One field is removed and the other set to null; both must read as absent.
    proposal.erase("queuePosition");
    proposal["waitingBehind"] = nullptr;
    const auto read = json::decodeText<AgentProposal>(proposal.dump());
    EXPECT_EQ(read.queuePosition, std::nullopt);
    EXPECT_EQ(read.waitingBehind, std::nullopt);
}

// Each edit makes a stored record unreadable as a whole.
TEST(AgentRecords, UnreadableVariants) {
    using Edit = std::function<void(Json&)>;
    // One damaged record: how to build the intact JSON, which type to read it as, and the single
    // change that breaks it. The readers drop the decoded value, since only whether they throw
    // matters.
    struct Case {
        const char* name;
        std::function<Json()> record;
        std::function<void(const std::string&)> decode;
        Edit edit;
    };
    auto request = [] { return json::parse(json::encodeTessik(fullRequest())); };
    auto proposal = [] { return json::parse(json::encodeTessik(fullProposal())); };
    auto response = [] { return json::parse(json::encodeTessik(AgentResponse{kID, false, "No.", kNow})); };
    auto presence = [] { return json::parse(json::encodeTessik(AgentAppPresence{7, "/bin/x", std::nullopt, kNow})); };
    auto asRequest = [](const std::string& t) { json::decodeText<AgentRequest>(t); };
    auto asProposal = [](const std::string& t) { json::decodeText<AgentProposal>(t); };
    auto asResponse = [](const std::string& t) { json::decodeText<AgentResponse>(t); };
    auto asPresence = [](const std::string& t) { json::decodeText<AgentAppPresence>(t); };
    // Nothing is converted or rounded to make a value fit. The number 1 isn't accepted for true,
    // "true" isn't a boolean, 1.5 isn't a byte count, and a pid of 2,147,483,648 is one past the
    // 32-bit limit. A fault in a nested item or an optional field is enough to refuse the record
    // around it.
    const Case cases[] = {
        {"request without kind", request, asRequest, [](Json& j) { j.erase("kind"); }},
        {"unknown kind", request, asRequest, [](Json& j) { j["kind"] = "delete"; }},
        {"kind by other case", request, asRequest, [](Json& j) { j["kind"] = "Scan"; }},
        {"fractional second", request, asRequest, [](Json& j) { j["createdAt"] = "2027-01-15T08:00:00.5Z"; }},
        {"date as a number", request, asRequest, [](Json& j) { j["createdAt"] = 100; }},
        {"bad receipt id", request, asRequest, [](Json& j) { j["receiptID"] = "../../app"; }},
        {"path list with a number", request, asRequest, [](Json& j) { j["paths"] = Json::array({"/a", 1}); }},
        {"fractional byte goal", request, asRequest, [](Json& j) { j["freeUpBytes"] = 1.5; }},
        {"text for a boolean", request, asRequest, [](Json& j) { j["freeSpaceNow"] = "true"; }},
        {"proposal without skipped", proposal, asProposal, [](Json& j) { j.erase("skipped"); }},
        {"unknown state", proposal, asProposal, [](Json& j) { j["state"] = "awaitingReview"; }},
        {"owner pid past 32 bits", proposal, asProposal, [](Json& j) { j["ownerPID"] = 2'147'483'648LL; }},
        {"item without category", proposal, asProposal, [](Json& j) { j["included"][0].erase("category"); }},
        {"failure without reason", proposal, asProposal,
         [](Json& j) { j["failures"] = Json::array({{{"path", "a"}}}); }},
        {"response without ok", response, asResponse, [](Json& j) { j.erase("ok"); }},
        {"response ok as a number", response, asResponse, [](Json& j) { j["ok"] = 1; }},
        {"presence pid as text", presence, asPresence, [](Json& j) { j["pid"] = "7"; }},
        {"presence without startedAt", presence, asPresence, [](Json& j) { j.erase("startedAt"); }},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so an edit can't carry over into the next one.
        Json j = c.record();
        c.decode(j.dump());  // readable before the edit
        c.edit(j);
        EXPECT_THROW(c.decode(j.dump()), json::DecodeError) << c.name;
    }
    // Text that isn't a complete JSON object must raise the same DecodeError as a bad field, so
    // callers have one exception type to handle: empty text, an array, an unclosed brace and an id
    // of the wrong type.
    for (const char* text : {"", "[]", "{", "{\"id\": 1}"}) EXPECT_THROW(asRequest(text), json::DecodeError) << text;
}

// Makes a receipt for the given plan with a fixed count of 3 moved items and one failure per name,
// all with the same reason. The id is random, so two receipts of one plan can still be told apart.
CleanupRecord receipt(Uuid plan, std::int64_t bytes, std::vector<std::string> failed) {
    CleanupRecord r;
    r.id = Uuid::random();
    r.planID = plan;
    r.movedBytes = bytes;
    r.movedItemCount = 3;
    for (auto& name : failed) r.failures.push_back({Uuid::random(), name, "It is in use."});
    return r;
}

// The message is put together from the amount, an optional sentence on skipped items and a fixed
// ending. One failure gives "1 item was skipped." and two give "2 items were skipped."; with none
// the sentence is left out.
TEST(AgentRecords, CompleteRecordsTheReceipt) {
    const std::string tail = " The space returns when the Trash is emptied; restore_cleanup can put it back until then.";
    const struct {
        std::vector<std::string> failed;
        std::string message;
    } cases[] = {
        {{}, "Moved 1.5 KB to Trash." + tail},
        {{"a"}, "Moved 1.5 KB to Trash. 1 item was skipped." + tail},
        {{"a", "b"}, "Moved 1.5 KB to Trash. 2 items were skipped." + tail},
    };
    for (const auto& c : cases) {
        // Starts in the past and with both queue fields set, so the checks below can see that
        // complete moves updatedAt and clears the queue.
        AgentProposal p = test::makeProposal(State::queued, kNow - 100);
        p.queuePosition = 1;
        p.waitingBehind = "Behind another review.";
        const CleanupRecord r = receipt(kPlan, 1'500, c.failed);
        p.complete(r, kNow);
        EXPECT_EQ(p.state, State::completed);
        EXPECT_EQ(p.message, c.message);
        EXPECT_EQ(p.receiptID, r.id);
        EXPECT_EQ(p.movedBytes, 1'500);
        EXPECT_EQ(p.movedItemCount, 3);
        // The list is set even when nothing failed, so a completed proposal has an empty list and
        // not an absent one. Both checks stop the test on failure, because the loop reads through
        // the optional and by index.
        ASSERT_TRUE(p.failures);
        ASSERT_EQ(p.failures->size(), c.failed.size());
        for (std::size_t i = 0; i < c.failed.size(); ++i)
            EXPECT_EQ((*p.failures)[i], (AgentProposal::Skipped{c.failed[i], "It is in use."}));
        EXPECT_EQ(p.queuePosition, std::nullopt);
        EXPECT_EQ(p.waitingBehind, std::nullopt);
        EXPECT_EQ(p.updatedAt, kNow);
    }
}

TEST(AgentRecords, SettledOnceTheOwnerIsGone) {
    const CleanupRecord first = receipt(kPlan, 2'000, {});
    const CleanupRecord second = receipt(kPlan, 9'000, {});
    // The receipt of another plan comes first and must be passed over. Two receipts then share the
    // plan, and the earlier in the list counts: the message must say 2.0 KB, not 9.0 KB.
    const std::vector<CleanupRecord> both{receipt(Uuid::random(), 1, {}), first, second};
    const std::string opened = "Dravik quit before this review opened. Nothing was moved.";
    const std::string finished = "Dravik quit before this review finished. Nothing was moved.";
    const std::string stopped = "Dravik stopped while moving these items. Some may be in the Trash: check cleanup_receipts.";
    // Finished states stay as they are. A proposal caught while moving is completed if a receipt
    // carries its plan id; without a plan or a receipt nobody can tell what was moved, so it
    // becomes interrupted and points to cleanup_receipts. States before moving expire with
    // "Nothing was moved.", even when a receipt for the plan exists. Only the interrupted outcome
    // keeps the queue fields among those that change.
    const struct {
        const char* name;
        State state;
        bool withPlan;
        std::vector<CleanupRecord> receipts;
        State expected;
        std::string message;  // empty: unchanged
        bool queueKept;
    } cases[] = {
        {"completed stays", State::completed, true, both, State::completed, "", true},
        {"declined stays", State::declined, false, {}, State::declined, "", true},
        {"moving, first receipt of the plan", State::moving, true, both, State::completed, "Moved 2.0 KB to Trash.", false},
        {"moving without plan", State::moving, false, both, State::interrupted, stopped, true},
        {"moving without receipts", State::moving, true, {}, State::interrupted, stopped, true},
        {"queued", State::queued, true, both, State::expired, opened, false},
        {"preparing", State::preparing, true, both, State::expired, finished, false},
        {"scanning", State::scanning, true, both, State::expired, finished, false},
        {"awaiting review", State::awaitingReview, true, both, State::expired, finished, false},
    };
    for (const auto& c : cases) {
        AgentProposal p = test::makeProposal(c.state, kNow - 100);
        p.message = "Before.";
        if (c.withPlan) p.planID = kPlan;
        // Set in every case, even for states that wouldn't be waiting, so that clearing and
        // keeping can both be seen.
        p.queuePosition = 4;
        p.waitingBehind = "Behind another review.";
        const AgentProposal before = p;
        const AgentProposal s = p.settled(c.receipts, kNow);
        // The settled form is a new value; the proposal it was asked on must not change.
        EXPECT_EQ(p, before) << c.name;
        if (c.message.empty()) {
            // Compares the whole record, so an unchanged proposal also keeps its old updatedAt.
            EXPECT_EQ(s, before) << c.name;
            continue;
        }
        EXPECT_EQ(s.state, c.expected) << c.name;
        // Only the start is compared, because a completed message goes on with the sentences about
        // emptying the Trash and restoring.
        EXPECT_TRUE(s.message.starts_with(c.message)) << c.name << ": " << s.message;
        EXPECT_EQ(s.updatedAt, kNow) << c.name;
        EXPECT_EQ(s.queuePosition.has_value(), c.queueKept) << c.name;
        EXPECT_EQ(s.waitingBehind.has_value(), c.queueKept) << c.name;
        if (c.expected == State::completed) {
            // Ties the result to the earlier of the two matching receipts by id, not just by its
            // amount.
            EXPECT_EQ(s.receiptID, first.id) << c.name;
        }
    }
}

// The round-trip checks are only as strong as this comparison. It must notice a one-second
// difference in time, an absent list against an empty one, and one extra path.
TEST(AgentRecords, EqualOnlyWhenEveryFieldIs) {
    const AgentProposal p = fullProposal();
    AgentProposal later = p;
    later.updatedAt = p.updatedAt + 1;
    EXPECT_NE(p, later);
    AgentProposal noFailures = p;
    noFailures.failures.reset();  // absent differs from an empty list
    EXPECT_NE(p, noFailures);
    AgentRequest other = fullRequest();
    other.paths->push_back("/x");
    EXPECT_NE(other, fullRequest());
}

TEST(AgentRecords, ClientDisplayName) {
    // Known names are found inside longer text and in any letter case. When several would match,
    // the order decides: the two-word name wins over its first word, and a name that mentions two
    // clients shows the one listed before the general match. "local-agent-mode" counts only at the
    // start, so "my-local-agent-mode" is shown unchanged, like other unknown names. An absent and
    // an empty name both give the general wording.
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {std::nullopt, "An AI agent"},
        {"", "An AI agent"},
        {"claude-code", "Claude Code"},
        {"CLAUDE-Code", "Claude Code"},
        {"My Claude Code build", "Claude Code"},
        {"codex-mcp-client", "Codex"},
        {"Cursor (with Claude)", "Cursor"},
        {"claude-ai", "Claude"},
        {"local-agent-mode-x", "Claude"},
        {"LOCAL-AGENT-MODE", "Claude"},
        {"Zed", "Zed"},
        {"my-local-agent-mode", "my-local-agent-mode"},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(AgentClientName::display(name), shown) << name.value_or("(none)");
}

}  // namespace
}  // namespace dravik
