/*
 * Keeps one sheet in a window's host in step with what a model holds, through the binding's
 * callbacks. sync() compares the wanted identity with m_shown and then refreshes, closes or
 * presents; m_content, m_shown, m_sheetID and m_shownIn describe that one sheet and are cleared
 * together. The model hears through closed when a person or the host ends the sheet; close()
 * itself does not call it.
 */
#include "containers/views/ModelSheet.h"

#include <QTimer>
#include <QWidget>

#include "design/views/SheetHost.h"

namespace dravik {

ModelSheet::ModelSheet(HostFinder host, Binding binding, QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_binding(std::move(binding)) {}

ModelSheet::~ModelSheet() { close(); }

void ModelSheet::close() {
    if (m_shownIn && m_sheetID) m_shownIn->dismiss(*m_sheetID);
    m_content = nullptr;
    m_shown.reset();
    m_sheetID.reset();
    m_shownIn = nullptr;
}

void ModelSheet::fit() {
    if (m_shownIn && m_sheetID && m_content) m_shownIn->resizeSheet(*m_sheetID, m_content->sizeHint());
}

void ModelSheet::dismissedByPerson() {
    // Closed before the model is told, so a sync() set off by closed finds no sheet left to close.
    close();
    if (m_binding.closed) m_binding.closed();
}

void ModelSheet::sync() {
    const std::optional<std::string> wanted = m_binding.shown();
    // With "a" shown, a wanted "a" keeps the widget and refreshes it; a wanted "b" closes it and
    // makes another.
    if (m_content && wanted && wanted == m_shown) {
        if (m_binding.refresh) m_binding.refresh(m_content);
        return;
    }
    if (m_content || m_sheetID) close();
    if (!wanted) return;
    SheetHost* host = m_host ? m_host() : nullptr;
    if (!host) return;  // no window yet: the next change tries again

    // A button of the sheet must not delete it under its own click.
    const QPointer<ModelSheet> self(this);
    Content content = m_binding.make([self] {
        if (self) QTimer::singleShot(0, self, [self] {
                if (self) self->dismissedByPerson();
            });
    });
    SheetHost::Sheet entry;
    entry.content = content.widget;
    entry.size = content.widget->sizeHint();
    entry.priority = SheetHost::Priority::page;
    entry.heading = content.heading;
    entry.escapeDismisses = [] { return true; };
    // The host has taken the sheet away itself.
    entry.dismissed = [self] {
        if (!self) return;
        // Only forgets the sheet: close() would ask the host to dismiss one it no longer has.
        self->m_content = nullptr;
        self->m_sheetID.reset();
        self->m_shownIn = nullptr;
        self->m_shown.reset();
        if (self->m_binding.closed) self->m_binding.closed();
    };
    m_content = content.widget;
    m_shown = wanted;
    m_shownIn = host;
    m_sheetID = host->present(std::move(entry));
}

}  // namespace dravik
