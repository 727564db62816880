/*
 * Passes a message to assistive technology, either as a Qt announcement event or, before Qt 6.8,
 * by briefly showing a named widget in the host's window. Each announcement first checks that the
 * host still exists and that someone is listening.
 */
#include "design/views/AccessibilityAnnouncer.h"

#include <QAccessible>
#include <QTimer>
#include <QtGlobal>

#include "design/views/AnnouncementWidget.h"

namespace dravik {

AccessibilityAnnouncer::AccessibilityAnnouncer(QWidget* host, std::function<bool()> listening, QObject* parent)
    : QObject(parent), m_host(host), m_listening(listening ? std::move(listening) : [] { return QAccessible::isActive(); }) {}

void AccessibilityAnnouncer::setHost(QWidget* host) {
    m_host = host;
    // The widget belongs to the old host's window; deleting it clears the pointer, so the next
    // announcement creates one in the new window.
    delete m_notification;
}

void AccessibilityAnnouncer::announce(const std::string& message, AnnouncementPriority priority) {
    if (!m_host || !m_listening()) return;
    const QString text = QString::fromStdString(message);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(m_host->window(), text);
    event.setPoliteness(priority == AnnouncementPriority::high ? QAccessible::AnnouncementPoliteness::Assertive
                                                               : QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
#else
    (void)priority;
    if (!m_notification) m_notification = new AnnouncementWidget(m_host->window());
    // A second message in the same turn must appear again to be read.
    m_notification->hide();
    // The name is set before showing, since the appearance is what gets read.
    m_notification->setAccessibleName(text);
    m_notification->show();
    QTimer::singleShot(0, m_notification.data(), [notification = m_notification] {
        if (notification) notification->hide();
    });
#endif
}

}  // namespace dravik
