#pragma once

#include <QLabel>

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

class QTextLayout;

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
    ~DesignLabel() override;

    void setFontSpec(const FontSpec& font);
    void setColor(TXColor color);
    void setLines(Lines lines);
    // Wrapped text is laid out at most this wide (0: no limit).
    void setMaximumTextWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyStyle();
    bool paintWrapped(QPaintEvent* event);

    // Layouts ask a wrapped text's height again and again while they
    // settle, and QLabel lays the text out anew for each question: the
    // last few answers for the text, font and margins they were given.
    struct Heights {
        QString text;
        QFont font;
        QMargins margins;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        bool wordWrap = false;
        std::array<std::pair<int, int>, 4> answers{};  // width, height; width -1 for none
        std::size_t next = 0;
    };
    mutable Heights m_heights;

    // QLabel shapes and breaks its text anew at every paint, though a page
    // repaints far more often than its texts change: the text laid out as
    // QLabel lays it out, kept until the text, font or room changes.
    struct Wrapped {
        QString text;
        QFont font;
        QRect rect;
        int flags = 0;
        double width = 0;
        double height = 0;
        std::unique_ptr<QTextLayout> layout;
    };
    Wrapped m_wrapped;

    FontSpec m_font;
    TXColor m_color;
    Lines m_lines = Lines::wrap;
    int m_maximumTextWidth = 0;
};

}  // namespace dravik
