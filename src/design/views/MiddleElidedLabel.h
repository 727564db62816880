#pragma once

// A one-line text cut in the middle when it does not fit, so names and paths
// keep both ends. Its tooltip is set apart.
// Threads: main thread only.

#include <QWidget>

#include "design/TXColor.h"
#include "design/TXType.h"

namespace dravik {

class MiddleElidedLabel : public QWidget {
    Q_OBJECT
public:
    MiddleElidedLabel(const FontSpec& font, TXColor color, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    // The text as drawn at the label's width: cut in the middle when long.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    FontSpec m_font;
    TXColor m_color;
};

}  // namespace dravik
