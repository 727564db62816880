#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/AccessibilityAnnouncing.h"

namespace dravik {

class AnnouncementWidget;

// Speaks a message through the desktop's assistive technology, and does
// nothing when none is listening (QAccessible::isActive()). Qt 6.8 has an
// announcement event; before it, the message is the name of a 1×1
// notification element in the host window that is shown (assistive
// technologies read a notification when it appears) and hidden again on
// the next turn of the event loop. The priority reaches only 6.8's event.
// Main thread only.
class AccessibilityAnnouncer : public QObject, public AccessibilityAnnouncing {
    Q_OBJECT
public:
    // `host` is the window announcements belong to; not owned.
    explicit AccessibilityAnnouncer(QWidget* host, QObject* parent = nullptr);
    void setHost(QWidget* host);

    void announce(const std::string& message, AnnouncementPriority priority) override;

private:
    QPointer<QWidget> m_host;
    QPointer<AnnouncementWidget> m_notification;
};

}  // namespace dravik
