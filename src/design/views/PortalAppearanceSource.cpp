/*
 * Holds the latest light or dark preference the portal reported and calls the handler when it
 * changes. The constructor's read and later changes arrive through one slot.
 */
#include "design/views/PortalAppearanceSource.h"

namespace dravik {
namespace {
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
}  // namespace

PortalAppearanceSource::PortalAppearanceSource(const QDBusConnection& connection)
    : m_portal(std::make_unique<DesktopSettingsPortal>(connection)) {
    QObject::connect(m_portal.get(), &DesktopSettingsPortal::settingChanged, m_portal.get(),
                     [this](const QString& nameSpace, const QString& key, const QVariant& value) {
                         if (nameSpace != appearanceNamespace || key != colorSchemeKey) return;
                         const AppearanceDescription next = appearanceFromColorScheme(value.toUInt());
                         // Only the best match counts as a change, so a value that maps to the
                         // same one does not call the handler.
                         if (next.bestMatch == m_description.bestMatch) return;
                         m_description = next;
                         if (m_handler) m_handler();
                     });
    // Requested after connecting, so the answer finds its slot.
    m_portal->read(appearanceNamespace, colorSchemeKey);
}

}  // namespace dravik
