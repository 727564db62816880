/*
 * Keeps a copy of two desktop accessibility settings, updated by the portal's signal. The
 * constructor connects first and then requests both values, so the first answers take the same
 * path as later changes.
 */
#include "design/views/PortalAccessibilitySettings.h"

namespace dravik {
namespace {
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");
const QString a11yNamespace = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString highContrastKey = QStringLiteral("high-contrast");
}  // namespace

PortalAccessibilitySettings::PortalAccessibilitySettings(const QDBusConnection& connection)
    : m_portal(std::make_unique<DesktopSettingsPortal>(connection)) {
    // The portal object is owned here and is also the connection's context, so the captured `this`
    // outlives the connection.
    QObject::connect(m_portal.get(), &DesktopSettingsPortal::settingChanged, m_portal.get(),
                     [this](const QString& nameSpace, const QString& key, const QVariant& value) {
                         // Working on a copy lets one comparison filter out other keys and
                         // repeated values.
                         AccessibilityOptions next = m_options;
                         // The meaning is inverted: animations set to false turn reduceMotion on.
                         if (nameSpace == interfaceNamespace && key == animationsKey)
                             next.reduceMotion = !value.toBool();
                         else if (nameSpace == a11yNamespace && key == highContrastKey)
                             next.increasedContrast = value.toBool();
                         if (next == m_options) return;
                         m_options = next;
                         if (m_handler) m_handler();
                     });
    m_portal->read(interfaceNamespace, animationsKey);
    m_portal->read(a11yNamespace, highContrastKey);
}

}  // namespace dravik
