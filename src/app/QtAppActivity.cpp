/*
 * Copies Qt's application state into the AppActivity once at construction, then on each change
 * signal until destruction.
 */
#include "app/QtAppActivity.h"

#include <QGuiApplication>

namespace dravik {

QtAppActivity::QtAppActivity(AppActivity& activity, std::function<void()> becameActive) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a QGuiApplication the activity is left as it was and nothing is connected.
    if (!app) return;
    activity.setActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
    m_connection = QObject::connect(app, &QGuiApplication::applicationStateChanged,
                                    [&activity, becameActive = std::move(becameActive)](Qt::ApplicationState state) {
                                        const bool active = state == Qt::ApplicationActive;
                                        // Read before setActive() overwrites it: inactive to
                                        // active calls becameActive, inactive to hidden does not.
                                        const bool was = activity.isActive();
                                        activity.setActive(active);
                                        if (active && !was && becameActive) becameActive();
                                    });
}

QtAppActivity::~QtAppActivity() { QObject::disconnect(m_connection); }

}  // namespace dravik
