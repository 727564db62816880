#include "app/QtMainExecutor.h"

#include <QMetaObject>

namespace dravik {

QtMainExecutor::QtMainExecutor() : m_context(std::make_unique<QObject>()) {}

QtMainExecutor::~QtMainExecutor() { detach(); }

void QtMainExecutor::post(std::function<void()> job) {
    std::lock_guard lock(m_mutex);
    if (!m_context) return;
    QMetaObject::invokeMethod(m_context.get(), [job = std::move(job)] { job(); }, Qt::QueuedConnection);
}

void QtMainExecutor::detach() {
    std::unique_ptr<QObject> context;
    {
        std::lock_guard lock(m_mutex);
        context = std::move(m_context);
    }
    // Destroying the context drops the calls still queued for it.
}

}  // namespace dravik
