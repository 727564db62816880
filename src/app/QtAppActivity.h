#pragma once

// Keeps an AppActivity in step with Qt's application state: active while a
// window of the application is in front. Main thread only.

#include <QMetaObject>

#include <functional>

#include "platform/Notifications.h"

namespace dravik {

class QtAppActivity {
public:
    // `activity` is not owned and outlives this object. `becameActive` is
    // called each time the application comes to the front.
    explicit QtAppActivity(AppActivity& activity, std::function<void()> becameActive = {});
    ~QtAppActivity();
    QtAppActivity(const QtAppActivity&) = delete;
    QtAppActivity& operator=(const QtAppActivity&) = delete;

private:
    QMetaObject::Connection m_connection;
};

}  // namespace dravik
