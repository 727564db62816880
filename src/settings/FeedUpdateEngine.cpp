/*
 * Looks for a newer release in a JSON feed, on a daily schedule or on request, and reports what it
 * finds as events and prompts. check() is the one way in for both: it disarms the schedule, marks
 * the engine busy and fetches and parses in the background. The outcome comes back to finish() on
 * the main thread, which frees the engine, stores the date, reports, prompts if the person asked,
 * and arms the next check. The feed address gates all of this: without an accepted one nothing is
 * scheduled or fetched.
 */
#include "settings/FeedUpdateEngine.h"

#include <cmath>

#include "core/TextRules.h"
#include "core/json/JsonCoding.h"
#include "platform/Cancellation.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "settings/AppVersion.h"
#include "settings/DravikLinks.h"

namespace dravik {
namespace {

constexpr const char* kAutomaticChecksKey = "automaticChecks";
constexpr const char* kLastCheckDateKey = "lastCheckDate";
constexpr const char* kAddressFile = "/Dravik/update-feed";

// The host of an http(s) address: what lies between "//" and the path,
// without a port; a bracketed IPv6 host keeps its brackets.
std::string_view hostOf(std::string_view address) {
    const auto start = address.find("//");
    if (start == std::string_view::npos) return {};
    std::string_view rest = address.substr(start + 2);
    // The path is cut off first, so an "@" or ":" inside it is not taken for a user part or a
    // port. From "user@name:8080/x" the steps leave "name".
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    // Without a closing bracket, find() gives npos and adding 1 wraps to 0, so the host comes out
    // empty and the address is refused.
    if (!rest.empty() && rest.front() == '[') return rest.substr(0, rest.find(']') + 1);
    return rest.substr(0, rest.find(':'));
}

// What the engine may open or fetch from the network: https anywhere, http
// only on this machine.
bool isWebAddress(std::string_view address) {
    if (address.starts_with("https://")) return !hostOf(address).empty();
    if (address.starts_with("http://")) {
        const auto host = hostOf(address);
        // Compared as exact text, so other spellings of the loopback, such as "localhost", are
        // refused.
        return host == "127.0.0.1" || host == "[::1]";
    }
    return false;
}

std::string percentDecoded(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it is kept as it stands: "%20" becomes a space, "%2"
        // and "%zz" stay.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Offer {
    AvailableRelease release;
    std::string downloadURL;  // the page "Open Download Page" opens
};

}  // namespace

// Carries the result from the background task to finish(). Understood without an offer means the
// running version is up to date.
struct FeedUpdateEngine::Outcome {
    bool understood = false;  // the feed was read and parsed
    std::string failure;      // why not
    std::optional<Offer> offer;
};

namespace {

std::string fetchFeed(const std::string& address, Http& http, HttpRequest limits, std::stop_token stop) {
    if (address.starts_with("file://")) {
        const std::string path = percentDecoded(std::string_view(address).substr(7));
        bool truncated = false;
        auto bytes = readRegularFile(path, FeedUpdateEngine::kMaxFeedBytes, &truncated);
        if (!bytes) throw HttpError("The update feed could not be read.");
        if (truncated) throw HttpError("The server sent more than expected.");
        return *bytes;
    }
    // `limits` is this call's own copy, so the address and size bound set here do not reach the
    // engine's stored limits.
    limits.url = address;
    limits.maxBytes = FeedUpdateEngine::kMaxFeedBytes;
    HttpResponse response = http.get(limits, stop);
    if (response.status != 200)
        throw HttpError("The update server answered with status " + std::to_string(response.status) + ".");
    return std::move(response.body);
}

// The newest release above `current`, from the feed's text. Throws
// json::DecodeError for a feed that is not the expected shape.
std::optional<Offer> newestOffer(const std::string& feed, const std::optional<std::string>& current) {
    const Json j = json::parse(feed);
    if (!j.is_object()) throw json::DecodeError("the feed is not an object");
    const Json* releases = json::ObjectReader(j).find("releases");
    if (!releases || !releases->is_array()) throw json::DecodeError("the feed has no list of releases");
    // Without a running version that parses there is nothing to compare with, and every release
    // below is passed over.
    const auto running = current ? AppVersion::parse(*current) : std::nullopt;
    std::optional<Offer> best;
    std::optional<AppVersion> bestVersion;
    for (const Json& element : *releases) {
        // One malformed entry fails the whole feed, whereas a version text that does not parse
        // only skips its entry.
        if (!element.is_object()) throw json::DecodeError("a release is not an object");
        json::ObjectReader reader(element);
        std::string version;
        std::optional<std::string> notes, download;
        reader.required("version", version);
        reader.optional("notesURL", notes);
        reader.optional("downloadURL", download);
        const auto parsed = AppVersion::parse(version);
        if (!parsed || !running || AppVersion::compare(*running, *parsed) >= 0) continue;
        // Keeps the highest version whatever the feed's order, and the earlier entry on a tie.
        // Running 2.3 with 2.4, 2.10 and 2.4.0 listed, 2.4 is taken, 2.10 replaces it, and 2.4.0
        // falls short.
        if (bestVersion && AppVersion::compare(*bestVersion, *parsed) >= 0) continue;
        // Pages the feed names are opened for the person: web pages only.
        if (notes && !isWebAddress(*notes)) notes.reset();
        if (download && !isWebAddress(*download)) download.reset();
        if (!notes) notes = DravikLinks::releaseNotes();
        if (!notes) continue;  // nothing to show for it
        // Without a usable download page the notes page is opened instead. A release that ends up
        // with neither notes nor a fallback was skipped above, so it cannot hide a lower one that
        // has them.
        best = Offer{AvailableRelease{version, *notes}, download.value_or(*notes)};
        bestVersion = parsed;
    }
    return best;
}

}  // namespace

std::optional<std::string> FeedUpdateEngine::configuredFeedAddress() {
    // The person's own folder comes first, so its address wins over a system-wide one.
    std::vector<std::string> folders{Paths::configHome()};
    for (auto& folder : Paths::configDirectories()) folders.push_back(std::move(folder));
    for (const auto& folder : folders) {
        bool truncated = false;
        auto text = readRegularFile(folder + kAddressFile, kMaxAddressFileBytes, &truncated);
        // A missing, oversized or unaccepted file does not end the search; the next folder gets
        // its turn.
        if (!text || truncated) continue;
        const std::string line(trimmedWhitespaceAndNewlines(std::string_view(*text).substr(0, text->find('\n'))));
        if (isAcceptedFeedAddress(line)) return line;
    }
    return std::nullopt;
}

bool FeedUpdateEngine::isAcceptedFeedAddress(const std::string& address) {
    // Three slashes mean no host part, so a file address naming another machine is refused.
    if (address.starts_with("file:///")) return true;
    return isWebAddress(address);
}

std::optional<std::string> FeedUpdateEngine::serverName(const std::optional<std::string>& address) {
    if (!address) return std::nullopt;
    if (address->starts_with("file:")) return "this computer";
    if (address->starts_with("https://") || address->starts_with("http://")) {
        const std::string_view host = hostOf(*address);
        if (!host.empty()) return std::string(host);
    }
    return std::nullopt;
}

std::shared_ptr<FeedUpdateEngine> FeedUpdateEngine::create(Dependencies dependencies) {
    // The constructor is private, which std::make_shared could not call.
    return std::shared_ptr<FeedUpdateEngine>(new FeedUpdateEngine(std::move(dependencies)));
}

FeedUpdateEngine::FeedUpdateEngine(Dependencies dependencies)
    : m_deps(std::move(dependencies)), m_steps(m_deps.mainExecutor, m_tasks) {
    if (!m_deps.http) m_deps.http = &Http::system();
    // Dropping an unaccepted address here lets the rest of the class test only whether one is
    // present.
    if (m_deps.feedAddress && !isAcceptedFeedAddress(*m_deps.feedAddress)) m_deps.feedAddress.reset();
}

FeedUpdateEngine::~FeedUpdateEngine() { m_tasks.cancelAll(); }

void FeedUpdateEngine::setOnEvent(std::function<void(const UpdateEvent&)> onEvent) { m_onEvent = std::move(onEvent); }

bool FeedUpdateEngine::automaticChecks() const {
    return m_deps.settings->boolean(kAutomaticChecksKey).value_or(true);
}

void FeedUpdateEngine::setAutomaticChecks(bool enabled) {
    // Stored even before start(), which reads the setting when it decides whether to schedule.
    m_deps.settings->set(kAutomaticChecksKey, enabled);
    if (!m_started) return;
    if (enabled)
        scheduleFromLastCheck();
    else
        m_schedule.cancel();
}

bool FeedUpdateEngine::canCheckNow() const { return m_deps.feedAddress.has_value() && !m_checking; }

std::optional<Date> FeedUpdateEngine::lastCheckDate() const {
    const auto seconds = m_deps.settings->number(kLastCheckDateKey);
    // A stored value that is not finite counts as never checked, so it cannot end up in the delay
    // arithmetic.
    if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
    return Date::sinceReferenceDate(*seconds);
}

void FeedUpdateEngine::start() {
    if (m_started) return;
    m_started = true;
    if (automaticChecks()) scheduleFromLastCheck();
}

void FeedUpdateEngine::checkNow() { check(true); }

void FeedUpdateEngine::scheduleFromLastCheck() {
    if (!m_deps.feedAddress) return;
    const auto last = lastCheckDate();
    // A check 20 hours ago leaves 86,400 - 72,000 = 14,400 seconds; one 26 hours ago gives -7,200,
    // meaning it is overdue.
    const double delay = last ? last->adding(kCheckSpacing) - m_deps.clock->now() : kFirstCheckDelay;
    schedule(delay);
}

void FeedUpdateEngine::schedule(double secondsFromNow) {
    if (!m_deps.feedAddress) return;
    m_schedule = MainThreadAlarm::after(m_deps.mainExecutor, m_deps.clock, secondsFromNow,
                                        m_steps.answer([this] { check(false); }));
}

void FeedUpdateEngine::setChecking(bool checking) {
    // Compares the answer before and after, so an event goes out only when it really changed, and
    // not before start().
    const bool before = canCheckNow();
    m_checking = checking;
    if (m_started && before != canCheckNow()) report(update::CanCheckChanged{canCheckNow()});
}

void FeedUpdateEngine::report(const UpdateEvent& event) {
    if (m_onEvent) m_onEvent(event);
}

void FeedUpdateEngine::check(bool userInitiated) {
    if (!m_deps.feedAddress || m_checking) return;
    // This check takes the place of the scheduled one; finish() arms the next.
    m_schedule.cancel();
    setChecking(true);
    auto finished =
        m_steps.toMain([this, userInitiated](const Outcome& outcome) { finish(outcome, userInitiated); });
    // The task works on copies of what it needs and does not read the engine's members from the
    // background thread.
    m_fetch = m_steps.start([address = *m_deps.feedAddress, http = m_deps.http, limits = m_deps.limits,
                             current = m_deps.currentVersion, finished = std::move(finished)](std::stop_token stop) {
        Outcome outcome;
        try {
            outcome.offer = newestOffer(fetchFeed(address, *http, limits, stop), current);
            outcome.understood = true;
        } catch (const HttpError& e) {
            outcome.failure = e.what();
        } catch (const json::DecodeError&) {
            outcome.failure = "The update feed could not be understood.";
        }
        // A stopped fetch may have ended as an ordinary failure above; throwing here keeps that
        // from being delivered as an outcome.
        throwIfStopped(stop);
        finished(std::move(outcome));
    });
}

void FeedUpdateEngine::finish(const Outcome& outcome, bool userInitiated) {
    // Done first, so a listener told of the result already finds canCheckNow() true again.
    setChecking(false);
    const std::string running = m_deps.currentVersion.value_or("");
    if (!outcome.understood) {
        // A failed scheduled check stays silent. The stored date is left alone, so after a restart
        // the next check is still reckoned from the last feed that was understood.
        if (userInitiated)
            m_deps.prompter->present({"Dravik couldn’t check for updates.", outcome.failure, {"OK"}}, [](std::size_t) {});
    } else {
        m_deps.settings->set(kLastCheckDateKey, m_deps.clock->now().timeIntervalSinceReferenceDate());
        if (outcome.offer) {
            // Copied because the prompt's answer may come after this call, when `outcome` is gone.
            const Offer offer = *outcome.offer;
            report(update::Found{offer.release, userInitiated});
            if (userInitiated) {
                UpdatePrompter::Prompt prompt{
                    "Dravik " + offer.release.version + " is available",
                    "You have Dravik " + running + ". Open the download page to get the new version.",
                    {"Open Download Page", "Later"}};
                m_deps.prompter->present(prompt, m_steps.answer([this, offer](std::size_t button) {
                    // Button 0 is the first title in the list above, so the order of the titles
                    // matters. Either button reports the release as attended.
                    if (button == 0 && m_deps.openURL) m_deps.openURL(offer.downloadURL);
                    report(update::Attended{offer.release.version});
                }));
            }
        } else {
            report(update::UpToDate{});
            if (userInitiated)
                m_deps.prompter->present(
                    {"You’re up to date.", "Dravik " + running + " is the newest version.", {"OK"}}, [](std::size_t) {});
        }
    }
    report(update::CycleFinished{});
    // Counted from now, after failures too, so an unreachable server is asked again in a day
    // rather than at once.
    if (m_started && automaticChecks()) schedule(kCheckSpacing);
}

}  // namespace dravik
