#pragma once

#include <QLabel>

#include "design/TXColor.h"
#include "design/TXType.h"

namespace dravik {

// A title that wraps onto at most `maximumLines` lines and shrinks, in whole
// pixels, down to `minimumScale` of its size to fit there; only below that is
// its last line cut with an ellipsis. A QLabel so assistive technologies read
// it as text; always plain text.
class FittedTitle : public QLabel {
    Q_OBJECT
public:
    FittedTitle(const QString& text, const FontSpec& font, TXColor color, int maximumLines, double minimumScale,
                QWidget* parent = nullptr);

    struct Fit {
        double scale = 1;
        QStringList lines;  // as drawn, the last one possibly cut
        bool truncated = false;
    };
    // How the title is laid out in `width`.
    Fit fit(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyStyle();
    double lineHeight(double scale) const;

    FontSpec m_font;
    TXColor m_color;
    int m_maximumLines;
    double m_minimumScale;
};

}  // namespace dravik
