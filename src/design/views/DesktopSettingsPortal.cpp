/*
 * Fetches desktop settings over D-Bus and hands both read answers and change signals to callers
 * through settingChanged. The constructor subscribes before a read can be sent, so a change that
 * happens during a read is not missed. onSettingChanged notes the keys it has seen, and the reply
 * handler in read consults that set before it emits.
 */
#include "design/views/DesktopSettingsPortal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace dravik {
namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");

// Older portals wrap the value of Read in a second variant.
QVariant unwrapped(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value;
}

// The newline keeps pairs apart that would otherwise join alike, such as "a" + "bc" and "ab" +
// "c".
QString fullKey(const QString& nameSpace, const QString& key) { return nameSpace + QLatin1Char('\n') + key; }

}  // namespace

DesktopSettingsPortal::DesktopSettingsPortal(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection) {
    if (!m_connection.isConnected()) return;
    // The slot is matched by its text at run time, so renaming it or changing its parameter still
    // compiles but ends the updates.
    m_connection.connect(service, path, interface, QStringLiteral("SettingChanged"), this,
                         SLOT(onSettingChanged(QDBusMessage)));
}

void DesktopSettingsPortal::read(const QString& nameSpace, const QString& key) {
    if (!m_connection.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    call << nameSpace << key;
    // As a child of this object the watcher dies with it, so a late reply cannot reach a destroyed
    // receiver.
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, nameSpace, key] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        if (m_changed.contains(fullKey(nameSpace, key))) return;
        emit settingChanged(nameSpace, key, unwrapped(reply.arguments().constFirst()));
    });
}

void DesktopSettingsPortal::onSettingChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    // Only the two names have their types checked; the value may be of any type and goes on
    // unwrapped.
    if (args.size() != 3 || args[0].metaType() != QMetaType::fromType<QString>() ||
        args[1].metaType() != QMetaType::fromType<QString>())
        return;
    const QString nameSpace = args[0].toString();
    const QString key = args[1].toString();
    m_changed.insert(fullKey(nameSpace, key));
    emit settingChanged(nameSpace, key, unwrapped(args[2]));
}

}  // namespace dravik
