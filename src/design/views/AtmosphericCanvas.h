#pragma once

#include <QWidget>

#include "core/AppSection.h"

class QPainter;

namespace dravik {

// The window backdrop: the opaque canvas with a faint green wash from the
// top-leading corner. The same on every page.
class AtmosphericCanvas : public QWidget {
    Q_OBJECT
public:
    explicit AtmosphericCanvas(AppSection section = AppSection::overview, QWidget* parent = nullptr);
    void setSection(AppSection section) { m_section = section; }
    static void paint(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Kept for callers that pass the page; the drawing does not depend on it.
    AppSection m_section;
};

}  // namespace dravik
