#pragma once

// Bars that sit along the bottom of a page: the selection bar, Make Room's
// summary bar, the storage map's selection bar. A notice that floats over
// the window's bottom edge keeps clear of them, sitting above whichever
// shows beneath it.
//
// Threads: main thread only.

#include <QObject>
#include <QRect>

#include <optional>

class QWidget;

namespace dravik {

class BottomBars : public QObject {
    Q_OBJECT
public:
    static BottomBars& shared();

    // From now on `bar` counts as a bottom bar, while it shows.
    static void mark(QWidget* bar);
    // The highest top edge, in `host`'s coordinates, of the bars shown in
    // `host` that overlap `area` (also in `host`'s coordinates); nothing
    // when none does.
    static std::optional<int> topWithin(const QWidget* host, const QRect& area);

signals:
    // A bar showed, hid, moved or changed size.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BottomBars() = default;
};

}  // namespace dravik
