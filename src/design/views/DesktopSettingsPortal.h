#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

namespace dravik {

// Reads settings of the desktop portal (org.freedesktop.portal.Settings)
// and follows their changes. Every call is asynchronous with a short
// timeout, so a missing or slow portal only means no answer: callers keep
// their defaults and the main thread never waits. Main thread only.
class DesktopSettingsPortal : public QObject {
    Q_OBJECT
public:
    explicit DesktopSettingsPortal(const QDBusConnection& connection = QDBusConnection::sessionBus(),
                                   QObject* parent = nullptr);

    // Asks for the current value of each key; answers, and every later
    // change of any key, arrive through `settingChanged`.
    void read(const QString& nameSpace, const QString& key);

    static constexpr int callTimeoutMs = 3000;

signals:
    void settingChanged(const QString& nameSpace, const QString& key, const QVariant& value);

public slots:
    // Receives the portal's SettingChanged signal as a whole message: QtDBus
    // cannot match a slot taking QDBusVariant by its name in Qt 6.4.
    void onSettingChanged(const QDBusMessage& message);

private:
    QDBusConnection m_connection;
    // Keys a change signal has set: a slower answer to the first read
    // must not overwrite the newer value.
    QSet<QString> m_changed;
};

}  // namespace dravik
