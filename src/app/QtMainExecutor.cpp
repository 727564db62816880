#include "app/QtMainExecutor.h"

#include <QCoreApplication>
#include <QEvent>

namespace dravik {

class QtMainExecutor::Receiver final : public QObject {
public:
    explicit Receiver(QtMainExecutor& owner) : m_owner(owner) {}

protected:
    void customEvent(QEvent*) override { m_owner.runOne(); }

private:
    QtMainExecutor& m_owner;
};

QtMainExecutor::QtMainExecutor() : m_context(std::make_unique<Receiver>(*this)) {}

QtMainExecutor::~QtMainExecutor() { detach(); }

void QtMainExecutor::post(std::function<void()> job) {
    std::lock_guard lock(m_mutex);
    if (!m_context) return;
    m_jobs.push_back(std::move(job));
    // Events to one object are delivered in the order posted, and each runs
    // the oldest job, so jobs run in the order posted.
    QCoreApplication::postEvent(m_context.get(), new QEvent(QEvent::User));
}

void QtMainExecutor::runOne() {
    std::function<void()> job;
    {
        std::lock_guard lock(m_mutex);
        if (m_jobs.empty()) return;
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
    }
    job();
}

void QtMainExecutor::detach() {
    std::unique_ptr<QObject> context;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        context = std::move(m_context);
        dropped.swap(m_jobs);
    }
    // Destroying the context drops the events still queued for it; the jobs
    // go outside the lock, since one may post as it is destroyed.
}

}  // namespace dravik
