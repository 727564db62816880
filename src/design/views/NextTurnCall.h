#pragma once

// A call made once on the next turn of the event loop however often it is
// asked for before then: a page re-renders once for all the values one model
// step changed, after the step stored them all.
// Threads: the main thread only. The call is dropped when `context` is
// destroyed first; keep this beside the widget it renders (a member of it).

#include <QObject>
#include <QPointer>

#include <functional>

namespace dravik {

class NextTurnCall {
public:
    NextTurnCall(QObject* context, std::function<void()> call) : m_context(context), m_call(std::move(call)) {}
    NextTurnCall(const NextTurnCall&) = delete;
    NextTurnCall& operator=(const NextTurnCall&) = delete;

    void request() {
        if (m_pending || !m_context) return;
        m_pending = true;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                if (!m_pending) return;  // cancelled, or already made
                m_pending = false;
                m_call();
            },
            Qt::QueuedConnection);
    }
    // The call waiting for the next turn is not made (the caller did its work now).
    void cancel() { m_pending = false; }
    bool pending() const { return m_pending; }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_call;
    bool m_pending = false;
};

}  // namespace dravik
