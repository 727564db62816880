/*
 * Talks to a container engine through outside programs: curl on the engine's socket for its API,
 * and the docker tool pointed at the same socket. apiText() and command() turn one run into its
 * text or a ContainerStorageError, and most other methods build on command(). The bulk inspection
 * runs curl itself and answers with nothing on failure, so that its caller can take the slower
 * way. worker() carries a helper container from creation to removal, and removeLeftoverHelpers()
 * clears those that didn't get that far.
 */
#include "containers/ContainerEngineAccess.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <future>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <system_error>

#include "containers/ContainerEngineDiscovery.h"
#include "containers/ContainerServiceSetup.h"
#include "core/TextRules.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"

namespace dravik {
namespace {

using containerservice::nonEmptyLines;

// The limits and the poll interval are in seconds.
constexpr double kListingTimeout = 90;
constexpr double kRemoveTimeout = 30;
constexpr double kStateTimeout = 60;
// The runner's limit beyond curl's own, so that curl's time-out speaks first.
constexpr double kApiGrace = 5;
constexpr double kWorkerPoll = 0.25;
// Both limits count user-perceived characters, not bytes.
constexpr std::size_t kEngineMessageCharacters = 400;
constexpr std::size_t kFailureCharacters = 1200;

// The runner's text mixes standard output with standard error, so a warning can stand among the
// ids. Demanding 64 lower-case hex digits keeps such a line, or a shortened id, from passing as a
// container.
bool isFullContainerID(const std::string& line) {
    return line.size() == 64 && std::all_of(line.begin(), line.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Helper names go into a name filter's regular expression unescaped.
void requireHelperName(const std::string& name) {
    // An allowed list rather than escaping: a "." in the filter would match any character and so
    // find other containers. An empty name is refused too.
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!plain) throw std::invalid_argument("a helper container name of lower-case letters, digits and '-' only");
}

std::uint64_t deadlineAfter(std::uint64_t start, double seconds) {
    // Written as a negation so that NaN, for which every comparison is false, also ends at once.
    if (!(seconds > 0)) return start;
    const double ns = seconds * 1e9;
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - start;
    // Compared before the conversion, because turning a double beyond the integer's range into one
    // is undefined. A wait too long to represent becomes the latest possible time; a start of
    // 5,000,000,000 with 2.5 seconds gives 7,500,000,000.
    if (ns >= static_cast<double>(room)) return std::numeric_limits<std::uint64_t>::max();
    return start + static_cast<std::uint64_t>(ns);
}

// The boundaries of the user-perceived characters of `text`, first to last.
std::vector<int32_t> characterBoundaries(const icu::UnicodeString& text) {
    // Offsets in UTF-16 units, with both ends included: a text of n characters gives n + 1
    // boundaries, and an empty one gives just 0. A letter with a combining accent is one character
    // here.
    std::vector<int32_t> bounds;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !clusters) {
        // Without break rules, code points stand in for characters.
        for (int32_t at = 0; at < text.length(); at = text.moveIndex32(at, 1)) bounds.push_back(at);
        bounds.push_back(text.length());
        return bounds;
    }
    // The iterator refers to `text` instead of owning a copy, so it must not outlive it; here it
    // ends with the function.
    clusters->setText(text);
    for (int32_t at = clusters->first(); at != icu::BreakIterator::DONE; at = clusters->next()) bounds.push_back(at);
    return bounds;
}

icu::UnicodeString unicodeOf(const std::string& text) {
    // Malformed UTF-8 turns into replacement characters, so program output of any kind can be cut.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

// `fail` is the curl option that decides what becomes of an HTTP error's body: apiText() keeps it
// for the message, the bulk inspection drops it.
std::vector<std::string> ContainerEngineAccess::curlArguments(const ContainerEngine& engine,
                                                                const std::string& fail) const {
    // Whole seconds as curl is given them elsewhere ("90"); a fraction for a shorter test limit.
    const double limit = m_env.tools.apiMaxTime;
    // 90.0 becomes "90" and 0.5 becomes "0.500000".
    std::string maxTime = limit == static_cast<double>(static_cast<long long>(limit))
                              ? std::to_string(static_cast<long long>(limit))
                              : std::to_string(limit);
    // Errors share one text with the answer, so curl's progress display has to be silenced while
    // its error line stays. "--noproxy *" keeps proxy settings of the environment from diverting
    // the request.
    return {"--silent", "--show-error", fail, "--noproxy", "*", "--max-time", maxTime, "--unix-socket",
            m_discovery.socketPath(engine)};
}

std::string ContainerEngineAccess::apiText(const ContainerEngine& engine, const std::string& path,
                                             std::stop_token stop) const {
    std::vector<std::string> arguments = curlArguments(engine, "--fail-with-body");
    // The host only completes the URL; the connection goes through the Unix socket.
    arguments.push_back("http://localhost" + path);
    const ContainerCommandResult result =
        m_env.runner->run(m_env.tools.curlPath, arguments, m_env.tools.apiMaxTime + kApiGrace, std::move(stop));
    if (result.status != 0) throw apiError(engine, result);
    return result.output;
}

ContainerStorageError ContainerEngineAccess::apiError(const ContainerEngine& engine,
                                                        const ContainerCommandResult& result) {
    const std::string& name = engine.rawValue;
    // curl ends with 22 when the server answered with an HTTP error under a fail option. Any other
    // nonzero status means no usable answer came, such as a refused connection or a time-out.
    if (result.status != 22) {
        return ContainerStorageError("Dravik couldn\u2019t connect to " + name +
                                     ". Make sure it\u2019s running, then try again. If a cleanup was underway, its "
                                     "receipt below lists the confirmed changes.");
    }
    std::optional<std::string> message;
    // The body and curl's own error line arrive as one text, so each line is tried alone and the
    // first object with a message wins.
    for (const auto& line : nonEmptyLines(result.output)) {
        try {
            const Json body = json::parse(line);
            if (!body.is_object()) continue;
            std::string text;
            json::ObjectReader(body).required("message", text);
            // Set only after the read succeeded, so a line that fails to decode leaves the message
            // absent.
            message = std::move(text);
            break;
        } catch (const json::DecodeError&) {
            continue;  // curl's own line, or a body that is no engine message
        }
    }
    const std::string generic = name + " answered with an error. Restart it, then try again.";
    if (!message) return ContainerStorageError(generic);
    const std::string trimmed = trimmedWhitespaceAndNewlines(*message);
    // A damaged disk gets its own advice, since the engine's raw text wouldn't tell the person
    // what helps.
    if (containsCaseFolded(trimmed, "input/output error")) {
        return ContainerStorageError(name +
                                     "\u2019s Linux disk has errors, so it can\u2019t list its storage. Restart " +
                                     name + " to repair it.");
    }
    if (trimmed.empty()) return ContainerStorageError(generic);
    return ContainerStorageError(name +
                                 " answered with an error: " + firstCharacters(trimmed, kEngineMessageCharacters));
}

std::string ContainerEngineAccess::command(const ContainerEngine& engine, const std::vector<std::string>& arguments,
                                             double timeout, std::stop_token stop) const {
    // The host option has to stand before the subcommand. It names the engine explicitly, so the
    // docker tool's current context doesn't decide which engine is addressed.
    std::vector<std::string> full{"--host", "unix://" + m_discovery.socketPath(engine)};
    full.insert(full.end(), arguments.begin(), arguments.end());
    const ContainerCommandResult result = m_env.runner->run(m_env.tools.dockerPath, full, timeout, std::move(stop));
    std::string output = trimmedWhitespaceAndNewlines(result.output);
    // Keeps the end of a long output, where a failing program usually gives its reason.
    if (result.status != 0) throw ContainerStorageError(lastCharacters(output, kFailureCharacters));
    return output;
}

std::vector<std::string> ContainerEngineAccess::containerIDs(const ContainerEngine& engine,
                                                               const std::vector<std::string>& arguments,
                                                               std::stop_token stop) const {
    std::vector<std::string> ids = nonEmptyLines(command(engine, arguments, kListingTimeout, std::move(stop)));
    // One unexpected line fails the whole listing, because a list with gaps would make existing
    // containers look absent.
    for (const auto& id : ids) {
        if (!isFullContainerID(id)) throw ContainerStorageError(kInvalidIdentities);
    }
    return ids;
}

std::vector<ContainerInstance> ContainerEngineAccess::instances(const ContainerEngine& engine,
                                                                std::stop_token stop) const {
    // Listing and inspecting are two steps, and a container can disappear in between;
    // instancesOf() deals with that.
    return instancesOf(engine, containerIDs(engine, kAllContainers, stop), stop);
}

std::vector<ContainerInstance> ContainerEngineAccess::instancesOf(const ContainerEngine& engine,
                                                                  std::vector<std::string> ids,
                                                                  std::stop_token stop) const {
    // The docker tool rejects an inspect without names, so an engine without containers must be
    // answered here.
    if (ids.empty()) return {};
    // The docker tool asks the engine for each container in turn and takes
    // longer over it than the engine: many are read in one curl over the
    // socket instead, each answer on a line of its own, and shaped as the
    // template shapes it. Should any answer fail (a container went
    // meanwhile) or not read, the list goes the docker tool's way below,
    // which knows what to do then.
    if (ids.size() > kInspectChunk) {
        if (auto containers = inspectThroughApi(engine, ids, stop)) return std::move(*containers);
        // An absent result can also mean that the caller stopped, so this is asked before the
        // docker tool is started in vain.
        if (stop.stop_requested()) throw CancellationError();
    }
    // At most three attempts. Each new one needs proof that a container vanished, so a lasting
    // error surfaces at once instead of being repeated.
    for (int attempt = 1;; ++attempt) {
        std::vector<std::string> arguments{"container", "inspect", "--format", kDetailsTemplate};
        arguments.insert(arguments.end(), ids.begin(), ids.end());
        std::string output;
        try {
            output = command(engine, arguments, kListingTimeout, stop);
        } catch (const ContainerStorageError& failed) {
            // A container removed since the listing fails the inspect:
            // try again with what is left, when something did vanish.
            std::vector<std::string> fresh = containerIDs(engine, kAllContainers, stop);
            const std::set<std::string> now(fresh.begin(), fresh.end());
            const bool vanished =
                std::any_of(ids.begin(), ids.end(), [&](const auto& id) { return !now.contains(id); });
            // The bare throw passes on the inspect's own error. Past this line `ids` becomes the
            // whole fresh listing, so containers created meanwhile appear in the result as well.
            if (attempt == 3 || !vanished) throw;
            if (fresh.empty()) return {};
            ids = std::move(fresh);
            continue;
        }
        std::vector<ContainerInstance> containers;
        for (const auto& line : nonEmptyLines(output)) {
            ContainerInstance container;
            json::decode(json::parse(line), container);
            containers.push_back(std::move(container));
        }
        return containers;
    }
}

std::optional<std::vector<ContainerInstance>> ContainerEngineAccess::inspectThroughApi(
    const ContainerEngine& engine, const std::vector<std::string>& ids, std::stop_token stop) const {
    std::vector<std::string> arguments = curlArguments(engine, "--fail");
    // curl receives a backslash and an n and expands them itself. It writes the line break after
    // each transfer, which is what puts every answer on its own line.
    arguments.insert(arguments.end(), {"--write-out", "\\n"});
    for (const auto& id : ids) {
        // The id becomes part of a URL path, so anything but a full id sends the list the other
        // way.
        if (!isFullContainerID(id)) return std::nullopt;
        arguments.push_back("http://localhost/containers/" + id + "/json");
    }
    ContainerCommandResult result;
    try {
        result =
            m_env.runner->run(m_env.tools.curlPath, arguments, m_env.tools.apiMaxTime + kApiGrace, std::move(stop));
    } catch (const std::exception&) {
        // A time-out, a cancellation and a program that can't start all end as "nothing" here; the
        // caller sorts out the cancellation.
        return std::nullopt;
    }
    if (result.status != 0) return std::nullopt;
    std::vector<ContainerInstance> containers;
    containers.reserve(ids.size());
    try {
        for (const auto& line : nonEmptyLines(result.output)) {
            const Json raw = json::parse(line);
            // Gives null for a missing key and for a parent that is no object, so lookups can be
            // nested without a check at each level.
            const auto field = [](const Json& object, const char* key) {
                if (!object.is_object()) return Json();
                const auto found = object.find(key);
                return found == object.end() ? Json() : *found;
            };
            const Json state = field(raw, "State"), log = field(field(raw, "HostConfig"), "LogConfig");
            // Log options that are null, missing or empty all become an empty object below, so
            // decoding meets one form.
            const Json options = field(log, "Config");
            // The keys and values the details template writes.
            const Json shaped{{"id", field(raw, "Id")},
                              {"name", field(raw, "Name")},
                              {"imageID", field(raw, "Image")},
                              {"imageName", field(field(raw, "Config"), "Image")},
                              {"running", field(state, "Running")},
                              {"paused", field(state, "Paused")},
                              {"mounts", field(raw, "Mounts")},
                              {"logType", field(log, "Type")},
                              {"logOptions", options.is_object() && !options.empty() ? options : Json::object()}};
            ContainerInstance container;
            json::decode(shaped, container);
            containers.push_back(std::move(container));
        }
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
    // Too few or too many answers void the batch; a partial list must not pass for the full one.
    if (containers.size() != ids.size()) return std::nullopt;
    return containers;
}

ContainerEngineAccess::LeftoverSweep ContainerEngineAccess::removeLeftoverHelpers(const ContainerEngine& engine,
                                                                                      std::stop_token stop) const {
    const std::string filter = std::string("label=") + kHelperLabel;
    // The two listings side by side: each is a program start of its own.
    auto allHelpers = std::async(std::launch::async, [&] {
        return containerIDs(engine, {"container", "ls", "--all", "--quiet", "--no-trunc", "--filter", filter}, stop);
    });
    std::vector<std::string> runningIDs;
    std::exception_ptr failure;
    try {
        runningIDs = containerIDs(engine, {"container", "ls", "--quiet", "--no-trunc", "--filter", filter}, stop);
    } catch (const std::exception&) {
        failure = std::current_exception();  // thrown once the other listing is over
    }
    // get() also rethrows a failure of the task. When both listings fail, the caller therefore
    // sees the error of this one.
    const auto all = allHelpers.get();
    if (failure) std::rethrow_exception(failure);
    const std::set<std::string> running(runningIDs.begin(), runningIDs.end());
    LeftoverSweep sweep;
    for (const auto& id : all) {
        // A running helper may belong to a cleanup still at work, so it is only counted.
        if (running.contains(id)) continue;
        try {
            // Without "--force" the removal refuses a running container, which spares a helper
            // that started after the listings.
            command(engine, {"rm", id}, kRemoveTimeout, stop);
            ++sweep.removed;
        } catch (const ContainerStorageError&) {
            // Left for the next sweep; a stop of the caller is no such failure.
            if (stop.stop_requested()) throw;
        } catch (const std::system_error&) {
            if (stop.stop_requested()) throw;
        }
    }
    sweep.running = static_cast<int>(running.size());
    return sweep;
}

std::string ContainerEngineAccess::removedLeftoversNote(int count, const ContainerEngine& engine) {
    const std::string what =
        count == 1 ? std::string("a Dravik helper container") : std::to_string(count) + " Dravik helper containers";
    return "Removed " + what + " left by an interrupted run. If that run stopped a registry, start it in " +
           engine.rawValue + ".";
}

void ContainerEngineAccess::removeHelper(const ContainerEngine& engine, const std::string& name,
                                           std::stop_token stop) const {
    requireHelperName(name);
    // The engine stores names with a leading slash, and the anchors demand the whole name: without
    // them "helper-1" would also find "helper-12". Looking first makes the removal of a helper
    // that was never created a quiet success.
    const std::string found = command(
        engine, {"container", "ls", "--all", "--quiet", "--filter", "name=^/" + name + "$"}, kListingTimeout, stop);
    if (found.empty()) return;
    command(engine, {"rm", "--force", name}, kRemoveTimeout, stop);
}

WorkerState ContainerEngineAccess::workerState(const ContainerEngine& engine, const std::string& name,
                                                 std::stop_token stop) const {
    const std::string output =
        command(engine, {"container", "inspect", "--format", "{{json .State}}", name}, kStateTimeout, std::move(stop));
    WorkerState state;
    json::decode(json::parse(output), state);
    return state;
}

std::string ContainerEngineAccess::worker(const ContainerEngine& engine, const std::string& name,
                                            const std::vector<std::string>& arguments, double timeout,
                                            const std::string& failure, std::stop_token stop) const {
    requireHelperName(name);
    std::string result;
    std::exception_ptr error;
    // Everything from the creation on lies inside this block, so that each std::exception is held
    // back until the helper has been removed.
    try {
        std::vector<std::string> create{"create", "--name", name};
        create.insert(create.end(), arguments.begin(), arguments.end());
        command(engine, create, kListingTimeout, stop);
        command(engine, {"start", name}, kListingTimeout, stop);
        // The continuous clock: a change of the wall clock must neither cut
        // a working helper short nor keep the wait going for good.
        const std::uint64_t deadline = deadlineAfter(m_env.clock.continuousNanoseconds(), timeout);
        for (;;) {
            const WorkerState state = workerState(engine, name, stop);
            // Not running isn't enough: a container that was created but hasn't begun isn't
            // running either. Only an ended status makes the exit code meaningful.
            if (!state.Running && (state.Status == "exited" || state.Status == "dead")) {
                // Read before the removal, since the log disappears with the container.
                std::string log = command(engine, {"logs", name}, kStateTimeout, stop);
                if (state.ExitCode == 0) {
                    result = std::move(log);
                } else {
                    // A helper that fails without writing a word gets the caller's `failure` text
                    // instead of an empty message.
                    error = std::make_exception_ptr(
                        ContainerStorageError(log.empty() ? failure : lastCharacters(log, kFailureCharacters)));
                }
                break;
            }
            // Checked after the state, so a helper that ended just at the limit still counts as
            // finished, and even a timeout of 0 looks at the state once.
            if (m_env.clock.continuousNanoseconds() >= deadline) {
                error = std::make_exception_ptr(ContainerStorageError(kHelperTimedOut));
                break;
            }
            // A false result is taken as the caller's stop and leaves through the catch below, so
            // the helper is removed then too.
            if (!m_env.clock.sleepFor(kWorkerPoll, stop)) throw CancellationError();
        }
    } catch (const std::exception&) {
        error = std::current_exception();  // thrown below, after the removal
    }
    // The removal runs even when the caller stopped, so that no helper is
    // left behind; its own time-outs bound it. Its failure replaces the
    // outcome: a run succeeds only when the helper is gone again.
    removeHelper(engine, name, std::stop_token{});
    if (error) std::rethrow_exception(error);
    return result;
}

std::string ContainerEngineAccess::firstCharacters(const std::string& text, std::size_t count) {
    const icu::UnicodeString unicode = unicodeOf(text);
    const auto bounds = characterBoundaries(unicode);
    // Text of up to `count` characters has at most count + 1 boundaries and comes back whole. For
    // "hello" and 3 there are 6, and the cut at bounds[3] gives "hel".
    if (bounds.size() <= count + 1) return repairedUTF8(text);
    std::string out;
    unicode.tempSubStringBetween(0, bounds[count]).toUTF8String(out);
    return out;
}

std::string ContainerEngineAccess::lastCharacters(const std::string& text, std::size_t count) {
    const icu::UnicodeString unicode = unicodeOf(text);
    const auto bounds = characterBoundaries(unicode);
    if (bounds.size() <= count + 1) return repairedUTF8(text);
    std::string out;
    // Counts back from the last boundary: "hello" with 3 starts at bounds[6 - 1 - 3], offset 2,
    // and gives "llo". The check above keeps this index from going below 0.
    unicode.tempSubStringBetween(bounds[bounds.size() - 1 - count], unicode.length()).toUTF8String(out);
    return out;
}

}  // namespace dravik
