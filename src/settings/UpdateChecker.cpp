/*
 * Mirrors the engine's state into observable values and keeps the newest release found in the
 * defaults between launches. The constructor fills the values from the engine and the stored
 * release; from then on engine events arrive in handle(), while the person's actions go out
 * through the engine's methods. A stored release and a freshly found one pass the same isNewer()
 * test before setLatest() adopts them. The dismissed version is held in memory alone, so notice()
 * can show a put-aside release again after a relaunch.
 */
#include "settings/UpdateChecker.h"

#include "settings/AppVersion.h"

namespace dravik {

std::shared_ptr<UpdateChecker> UpdateChecker::create(Dependencies dependencies) {
    std::shared_ptr<UpdateChecker> checker(new UpdateChecker(std::move(dependencies)));
    // The sink captures a raw pointer because a shared one would form a cycle through m_engine,
    // and the destructor that clears the sink would not run.
    checker->m_engine->setOnEvent([self = checker.get()](const UpdateEvent& event) { self->handle(event); });
    return checker;
}

// The engine is shared and may outlive the checker, so the sink holding the raw pointer is emptied
// first.
UpdateChecker::~UpdateChecker() { m_engine->setOnEvent({}); }

UpdateChecker::UpdateChecker(Dependencies d)
    : m_engine(std::move(d.engine)),
      m_currentVersion(std::move(d.currentVersion)),
      m_defaults(std::move(d.defaults)),
      m_openURL(std::move(d.openURL)),
      m_bringToFront(std::move(d.bringToFront)) {
    // This must come before the keys are removed and before automaticChecks() is read, or a stored
    // "off" would be lost and the mirror would start out wrong.
    if (m_defaults->boolean(kLegacyKeys[0]) == false) m_engine->setAutomaticChecks(false);
    for (const char* key : kLegacyKeys) m_defaults->remove(key);
    m_checksAutomatically.set(m_engine->automaticChecks());
    m_lastCheckedAt.set(m_engine->lastCheckDate());
    m_canCheck.set(m_engine->canCheckNow());

    std::optional<AvailableRelease> stored;
    if (auto bytes = m_defaults->data(kLatestReleaseKey)) stored = AvailableRelease::decoded(*bytes);
    // A release stored by an earlier launch may be the one now running: 1.3 against 1.3 compares
    // as 0, so it is dropped, as are bytes that do not decode.
    if (stored && isNewer(*stored))
        setLatest(std::move(stored));  // stores it again, unchanged
    else
        m_defaults->remove(kLatestReleaseKey);
}

bool UpdateChecker::isNewer(const AvailableRelease& release) const {
    const auto offered = AppVersion::parse(release.version);
    const auto current = m_currentVersion ? AppVersion::parse(*m_currentVersion) : std::nullopt;
    // A missing or unparsable version on either side means "not newer".
    return offered && current && AppVersion::compare(*current, *offered) < 0;
}

void UpdateChecker::setLatest(std::optional<AvailableRelease> release) {
    // Compared before set() replaces the old value; an equal release skips the write to the
    // defaults but still goes through set().
    const bool changed = m_latest.value() != release;
    m_latest.set(release);
    if (!changed) return;
    if (release)
        m_defaults->setData(kLatestReleaseKey, release->encoded());
    else
        m_defaults->remove(kLatestReleaseKey);
}

std::optional<AvailableRelease> UpdateChecker::notice() const {
    const auto& latest = m_latest.value();
    // A dismissal covers one version: with 1.4 put aside, a later 1.5 is shown.
    if (!latest || latest->version == m_dismissedVersion.value()) return std::nullopt;
    return latest;
}

void UpdateChecker::start() { m_engine->start(); }

void UpdateChecker::checkNow() {
    if (m_bringToFront) m_bringToFront();
    m_engine->checkNow();
}

void UpdateChecker::install(const AvailableRelease& release) {
    m_dismissedVersion.set(release.version);
    checkNow();
}

void UpdateChecker::setChecksAutomatically(bool enabled) {
    if (enabled == m_checksAutomatically.value()) return;
    m_engine->setAutomaticChecks(enabled);
    m_checksAutomatically.set(enabled);
}

void UpdateChecker::openURL(const std::string& url) const {
    if (m_openURL) m_openURL(url);
}

void UpdateChecker::handle(const UpdateEvent& event) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, update::Found>) {
                if (!isNewer(e.release)) return;  // not even the dismissed version changes
                setLatest(e.release);
                // The release stays in m_latest; notice() just stops repeating what the engine's
                // window already shows.
                if (e.shownByUpdater) m_dismissedVersion.set(e.release.version);
            } else if constexpr (std::is_same_v<E, update::Attended>) {
                m_dismissedVersion.set(e.version);
            } else if constexpr (std::is_same_v<E, update::CanCheckChanged>) {
                m_canCheck.set(e.value);
            } else if constexpr (std::is_same_v<E, update::UpToDate>) {
                // Clears the stored copy too, so the next launch does not bring it back.
                setLatest(std::nullopt);
            } else {
                // CycleFinished carries no date, so it is read from the engine. An alternative
                // added to UpdateEvent would also land in this branch.
                m_lastCheckedAt.set(m_engine->lastCheckDate());
            }
        },
        event);
}

}  // namespace dravik
