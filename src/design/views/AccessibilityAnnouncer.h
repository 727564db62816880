#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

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
    // `host` is the window announcements belong to; not owned. `listening`
    // tells whether an assistive technology listens (QAccessible::isActive
    // unless a caller knows better).
    explicit AccessibilityAnnouncer(QWidget* host, std::function<bool()> listening = {}, QObject* parent = nullptr);
    void setHost(QWidget* host);

    void announce(const std::string& message, AnnouncementPriority priority) override;

private:
    QPointer<QWidget> m_host;
    std::function<bool()> m_listening;
    QPointer<AnnouncementWidget> m_notification;
};

}  // namespace dravik
