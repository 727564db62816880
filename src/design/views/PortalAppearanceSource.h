#pragma once

#include <memory>

#include "design/AppearanceSource.h"
#include "design/views/DesktopSettingsPortal.h"

namespace dravik {

// The desktop's light or dark preference from the portal's
// "org.freedesktop.appearance" "color-scheme" (1 prefers dark), followed as
// it changes. Until the portal answers, and without one, nothing matches
// (light). Qt 6.4 has no colour-scheme API of its own.
class PortalAppearanceSource : public AppearanceSource {
public:
    explicit PortalAppearanceSource(const QDBusConnection& connection = QDBusConnection::sessionBus());
    AppearanceDescription systemAppearance() const override { return m_description; }
    void setChangeHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

private:
    std::unique_ptr<DesktopSettingsPortal> m_portal;
    AppearanceDescription m_description;
    std::function<void()> m_handler;
};

}  // namespace dravik
