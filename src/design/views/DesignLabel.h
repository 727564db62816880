#pragma once

#include <QLabel>

#include "design/TXColor.h"
#include "design/TXType.h"

namespace dravik {

// A text in a design font and palette colour. Always plain text: what a
// page shows (file names included) is never read as markup. Either wraps
// or stays on one line cut with an ellipsis, at its end or (names and
// paths) in its middle; a cut text is whole in the tooltip and accessible
// name (TextCut).
class DesignLabel : public QLabel {
    Q_OBJECT
public:
    enum class Lines { wrap, single, singleMiddle };

    DesignLabel(const QString& text, const FontSpec& font, TXColor color, QWidget* parent = nullptr);

    void setFontSpec(const FontSpec& font);
    void setColor(TXColor color);
    void setLines(Lines lines);
    // Wrapped text is laid out at most this wide (0: no limit).
    void setMaximumTextWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyStyle();

    FontSpec m_font;
    TXColor m_color;
    Lines m_lines = Lines::wrap;
    int m_maximumTextWidth = 0;
};

}  // namespace dravik
