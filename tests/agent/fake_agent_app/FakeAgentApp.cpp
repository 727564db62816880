// A stand-in for the application's side of the agent mailbox, for tests of
// the MCP side: it takes the mailbox lock (waiting while another instance
// holds it), tidies, announces itself in "app.json" and serves requests with
// the real AgentMailbox, answering by a script. Not part of the product.
//
// The script is a JSON object, given as `--script <json>` or in the
// environment variable DRAVIK_FAKE_AGENT_APP (so a launcher that passes only
// "--agent-launch" can start it). Every key is optional:
//   "mailbox"         the mailbox folder (default: "Agent" in the
//                     application-support folder)
//   "claimDelay"      seconds from first seeing a request to claiming it (0)
//   "answerDelay"     seconds from the claim to the answer (0)
//   "ok", "message"   the answer (true, "Done.")
//   "proposalStates"  for an accepted propose request: the proposal's states
//                     in order (["awaiting_review"]); the first is saved
//                     before the answer, each next one "stateDelay" seconds
//                     (0.2) after the one before
//   "poll"            seconds between passes over the mailbox (0.02)
//   "lifetime"        seconds after which it quits by itself (60)
//   "log"             a file to append "claimed <ID>" and "answered <ID>" to
// It quits on SIGTERM or SIGINT, withdrawing its presence.

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "agent/AgentMailbox.h"
#include "agent/AgentMailboxLock.h"
#include "core/json/JsonCoding.h"
#include "platform/Clock.h"
#include "platform/ProcessTable.h"
#include "platform/SystemInfo.h"

namespace {

using namespace dravik;

volatile std::sig_atomic_t g_stop = 0;
void requestStop(int) { g_stop = 1; }

struct Script {
    std::optional<std::string> mailbox;
    double claimDelay = 0;
    double answerDelay = 0;
    bool ok = true;
    std::string message = "Done.";
    std::vector<AgentProposal::State> proposalStates{AgentProposal::State::awaitingReview};
    double stateDelay = 0.2;
    double poll = 0.02;
    double lifetime = 60;
    std::optional<std::string> log;
};

Script readScript(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--script" && i + 1 < argc) text = argv[++i];
    if (text.empty())
        if (const char* fromEnvironment = std::getenv("DRAVIK_FAKE_AGENT_APP")) text = fromEnvironment;
    Script script;
    if (text.empty()) return script;
    const Json j = json::parse(text);
    json::ObjectReader r(j);
    r.optional("mailbox", script.mailbox);
    r.ifPresent("claimDelay", script.claimDelay);
    r.ifPresent("answerDelay", script.answerDelay);
    r.ifPresent("ok", script.ok);
    r.ifPresent("message", script.message);
    r.ifPresent("proposalStates", script.proposalStates);
    r.ifPresent("stateDelay", script.stateDelay);
    r.ifPresent("poll", script.poll);
    r.ifPresent("lifetime", script.lifetime);
    r.optional("log", script.log);
    return script;
}

std::uint64_t after(std::uint64_t start, double seconds) {
    return start + static_cast<std::uint64_t>(seconds > 0 ? seconds * 1e9 : 0);
}

class FakeApp {
public:
    FakeApp(Script script, AgentMailbox mailbox)
        : m_script(std::move(script)), m_mailbox(std::move(mailbox)), m_lock(m_mailbox.lockURL()) {}

    void run() {
        const std::uint64_t end = after(m_clock.continuousNanoseconds(), m_script.lifetime);
        bool serving = false;
        while (!g_stop && m_clock.continuousNanoseconds() < end) {
            if (!serving && m_lock.acquire()) {
                serving = true;
                m_mailbox.tidy(m_clock.now());
                m_mailbox.write(AgentAppPresence{m_pid, currentExecutablePath(), "test", m_clock.now()},
                                m_mailbox.presenceURL());
            }
            if (serving) pass();
            m_clock.sleepFor(m_script.poll, {});
        }
        if (serving) m_mailbox.withdrawPresence(m_pid);
    }

private:
    struct Claimed {
        AgentRequest request;
        std::uint64_t answerAt;
    };
    struct Progress {
        AgentProposal proposal;
        std::size_t next;
        std::uint64_t at;
    };

    void pass() {
        const std::uint64_t now = m_clock.continuousNanoseconds();
        for (const auto& request : m_mailbox.pendingRequests(m_clock.now())) {
            const std::uint64_t seen = m_firstSeen.try_emplace(request.id, now).first->second;
            if (now < after(seen, m_script.claimDelay) || !m_mailbox.claim(request.id)) continue;
            note("claimed", request.id);
            m_claimed.push_back({request, after(now, m_script.answerDelay)});
        }
        std::erase_if(m_claimed, [&](const Claimed& claimed) {
            if (now < claimed.answerAt) return false;
            answer(claimed.request, now);
            return true;
        });
        std::erase_if(m_progress, [&](Progress& progress) {
            if (now < progress.at) return false;
            progress.proposal.state = m_script.proposalStates[progress.next];
            progress.proposal.message = "The proposal is " + std::string(rawValue(progress.proposal.state)) + ".";
            progress.proposal.updatedAt = m_clock.now();
            m_mailbox.save(progress.proposal);
            progress.at = after(now, m_script.stateDelay);
            return ++progress.next >= m_script.proposalStates.size();
        });
    }

    void answer(const AgentRequest& request, std::uint64_t now) {
        if (request.kind == AgentRequest::Kind::propose && m_script.ok && !m_script.proposalStates.empty()) {
            AgentProposal proposal;
            proposal.id = request.id;
            proposal.createdAt = proposal.updatedAt = m_clock.now();
            proposal.client = request.client;
            proposal.reason = request.reason.value_or("");
            proposal.requestedPaths = request.paths.value_or(std::vector<std::string>{});
            proposal.state = m_script.proposalStates.front();
            proposal.message = "The proposal is " + std::string(rawValue(proposal.state)) + ".";
            proposal.ownerPID = m_pid;
            proposal.ownerStart = m_mailbox.processStart(m_pid);
            proposal.requestedSuggestions = request.suggestions;
            proposal.freeSpaceNow = request.freeSpaceNow;
            proposal.requestedFreeUpBytes = request.freeUpBytes;
            m_mailbox.save(proposal);
            if (m_script.proposalStates.size() > 1) m_progress.push_back({proposal, 1, after(now, m_script.stateDelay)});
        }
        m_mailbox.finish(request, m_script.ok, m_script.message);
        note("answered", request.id);
    }

    void note(const char* what, const Uuid& id) {
        if (!m_script.log) return;
        std::ofstream(*m_script.log, std::ios::app) << what << ' ' << id.string() << '\n';
    }

    Script m_script;
    AgentMailbox m_mailbox;
    AgentMailboxLock m_lock;
    Clock& m_clock = Clock::system();
    const int m_pid = ProcessTable::system().currentProcessID();
    std::map<Uuid, std::uint64_t> m_firstSeen;
    std::vector<Claimed> m_claimed;
    std::vector<Progress> m_progress;
};

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    try {
        Script script = readScript(argc, argv);
        AgentMailbox mailbox = script.mailbox ? AgentMailbox(*script.mailbox) : AgentMailbox::standard();
        FakeApp(std::move(script), std::move(mailbox)).run();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "fake_agent_app: " << error.what() << '\n';
        return 1;
    }
}
