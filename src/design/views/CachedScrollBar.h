#pragma once

// A scroll bar that keeps its painted look while it is left alone. The
// style paints a tall bar as gradient fills, row by row across Qt's worker
// threads, and a page repaints far more often than its scroll bar changes:
// the look is kept until the bar's size, position, range, palette, style
// or state changes. Under the pointer or while a button is held it paints
// live, as any scroll bar.
//
// Threads: main thread only.

#include <QPixmap>
#include <QScrollBar>

namespace dravik {

class CachedScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit CachedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // How many times the look was painted anew (not drawn from the kept one).
    int paintedLooks() const { return m_paintedLooks; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Key {
        QRect rect;
        int state = 0;
        qint64 palette = 0;
        int minimum = 0;
        int maximum = 0;
        int position = 0;
        int pageStep = 0;
        int singleStep = 0;
        bool upsideDown = false;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        const QStyle* style = nullptr;
        qreal devicePixelRatio = 0;
        bool operator==(const Key&) const = default;
    };
    Key m_key;
    QPixmap m_look;
    int m_paintedLooks = 0;
};

}  // namespace dravik
