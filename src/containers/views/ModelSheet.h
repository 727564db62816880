#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "design/views/NextTurnCall.h"

class QWidget;

namespace dravik {

class SheetHost;

// A sheet that shows while a model holds something to review: presented in
// the window's SheetHost when the model sets it, refreshed while it stays
// the same, closed when the model clears or replaces it, and the model told
// when the person closes it (a button, the close button or Escape).
//
// Threads: main thread only.
class ModelSheet : public QObject {
    Q_OBJECT
public:
    using HostFinder = std::function<SheetHost*()>;
    struct Content {
        QWidget* widget = nullptr;   // handed to the host, which deletes it
        QWidget* heading = nullptr;  // takes the focus when the sheet shows
    };
    struct Binding {
        // The identity of what the model holds for review; none: no sheet.
        std::function<std::optional<std::string>()> shown;
        // Builds the sheet; `dismiss` closes it as the person does (call it
        // from the sheet's own buttons; it never deletes the sheet under them).
        std::function<Content(std::function<void()> dismiss)> make;
        // The model changed while the same review shows.
        std::function<void(QWidget* sheet)> refresh;
        // The person closed the sheet: the model lets go of the review.
        std::function<void()> closed;
    };

    ModelSheet(HostFinder host, Binding binding, QObject* parent = nullptr);
    ~ModelSheet() override;

    // Brings the sheet in line with the model now.
    void sync();
    // The same on the next turn of the event loop, once however often asked.
    void schedule() { m_sync.request(); }
    // The content's preferred size changed.
    void fit();
    QWidget* content() const { return m_content; }

private:
    void close();
    void dismissedByPerson();

    HostFinder m_host;
    Binding m_binding;
    QPointer<QWidget> m_content;
    std::optional<std::string> m_shown;
    std::optional<int> m_sheetID;
    QPointer<SheetHost> m_shownIn;
    NextTurnCall m_sync{this, [this] { sync(); }};
};

}  // namespace dravik
