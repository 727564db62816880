#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMap>
#include <QTest>

#include "QtTestSupport.h"
#include "SessionBus.h"
#include "design/views/PortalAccessibilitySettings.h"
#include "design/views/PortalAppearanceSource.h"

namespace dravik {
namespace {

// Stands in for the desktop portal's settings interface. Like the real
// portal, Read wraps each value in a second variant; an unknown key is an
// error reply.
class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QMap<QString, QVariant> values;

    void change(const QString& nameSpace, const QString& key, const QVariant& value) {
        values[nameSpace + '/' + key] = value;
        emit SettingChanged(nameSpace, key, QDBusVariant(value));
    }

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        const auto it = values.constFind(nameSpace + '/' + key);
        if (it == values.constEnd()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
    }

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};

TEST(PortalSettingsTest, FollowsTheDesktopPortalOverTheSessionBus) {
    if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());

    // Without a portal on the bus the sources answer at once with defaults.
    PortalAppearanceSource lonely;
    PortalAccessibilitySettings lonelySettings;
    EXPECT_EQ(lonely.systemAppearance().bestMatch, std::nullopt);
    EXPECT_EQ(lonelySettings.current(), AccessibilityOptions{});
    // The bus handles one connection's messages in order: it has turned
    // their reads away before it answers this, and before the portal below
    // can take them.
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.portal.Desktop")));

    // The fake portal lives on a connection of its own, so every call
    // really crosses the bus.
    FakeSettingsPortal portal;
    portal.values[QStringLiteral("org.freedesktop.appearance/color-scheme")] = QVariant::fromValue(quint32(1));
    portal.values[QStringLiteral("org.gnome.desktop.interface/enable-animations")] = false;
    portal.values[QStringLiteral("org.gnome.desktop.a11y.interface/high-contrast")] = true;
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    int appearanceChanges = 0;
    int settingsChanges = 0;
    PortalAppearanceSource appearance;
    PortalAccessibilitySettings settings;
    appearance.setChangeHandler([&] { ++appearanceChanges; });
    settings.setChangeHandler([&] { ++settingsChanges; });
    // Asynchronous: nothing is known before the event loop runs.
    EXPECT_EQ(appearance.systemAppearance().bestMatch, std::nullopt);

    ASSERT_TRUE(test::waitUntil([&] { return appearance.systemAppearance().bestMatch == Appearance::dark; }));
    ASSERT_TRUE(test::waitUntil([&] { return settings.current().reduceMotion && settings.current().increasedContrast; }));
    EXPECT_FALSE(settings.current().reduceTransparency);
    EXPECT_EQ(appearanceChanges, 1);
    // Their reads went out after the lonely sources' and were answered
    // after the refusals, which have come in by now: nothing changed.
    EXPECT_EQ(lonely.systemAppearance().bestMatch, std::nullopt);
    EXPECT_EQ(lonelySettings.current(), AccessibilityOptions{});

    portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), QVariant::fromValue(quint32(2)));
    ASSERT_TRUE(test::waitUntil([&] { return appearance.systemAppearance().bestMatch == Appearance::light; }));
    EXPECT_EQ(appearanceChanges, 2);

    portal.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(test::waitUntil([&] { return !settings.current().reduceMotion; }));
    // A setting nobody reads changes nothing: once a later change has
    // arrived (the portal's signals come in order), only that one counted.
    const int before = settingsChanges;
    portal.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("font-name"), QStringLiteral("Inter 11"));
    portal.change(QStringLiteral("org.gnome.desktop.a11y.interface"), QStringLiteral("high-contrast"), false);
    ASSERT_TRUE(test::waitUntil([&] { return !settings.current().increasedContrast; }));
    EXPECT_EQ(settingsChanges, before + 1);

    service.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
}

}  // namespace
}  // namespace dravik

#include "PortalSettingsTest.moc"
