#pragma once

#include <memory>

#include "design/AccessibilitySettings.h"
#include "design/views/DesktopSettingsPortal.h"

namespace dravik {

// Reduce motion and increased contrast from the desktop portal's GNOME
// keys ("enable-animations" off, "high-contrast" on), followed as they
// change. No desktop key stands for reduce transparency: it stays off.
class PortalAccessibilitySettings : public AccessibilitySettings {
public:
    explicit PortalAccessibilitySettings(const QDBusConnection& connection = QDBusConnection::sessionBus());
    AccessibilityOptions current() const override { return m_options; }
    void setChangeHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

private:
    std::unique_ptr<DesktopSettingsPortal> m_portal;
    AccessibilityOptions m_options;
    std::function<void()> m_handler;
};

}  // namespace dravik
