#pragma once

// The layer in which a window presents its sheets: a scrim over the whole
// window and one sheet at a fixed size, centred, on the window's canvas.
// While a sheet shows, the pages under it are inert: the layer takes every
// click and keeps keyboard focus inside the sheet. Sheets are never
// separate windows, so they look and behave the same on every platform and
// appear in screenshots.
//
// One sheet at a time. A sheet that shows stays until it is dismissed; of
// the sheets waiting, the one of the highest priority comes next, and among
// equals the one asked for first.
//
// Threads: main thread only.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace dravik {

class SheetHost : public QWidget {
    Q_OBJECT
public:
    // Lower comes first.
    enum class Priority { welcome, review, inspector, page };

    struct Sheet {
        QWidget* content = nullptr;  // taken over; deleted when the sheet goes
        QSize size;
        Priority priority = Priority::page;
        // Receives focus when the sheet shows (the sheet's title, with the
        // heading role); the content itself when null.
        QWidget* heading = nullptr;
        // Asked when Escape is pressed; the sheet stays when it says no.
        // No function: Escape never dismisses.
        std::function<bool()> escapeDismisses;
        // Called after the sheet was dismissed by Escape.
        std::function<void()> dismissed;
        // The panel is never taller than the window leaves it (kWindowMargin
        // above and below): the content must give way (a review's item list
        // scrolls). Otherwise it keeps `size`, and a smaller window cuts it.
        bool fitsWindow = false;
    };

    // Covers `parent` entirely and follows its size.
    explicit SheetHost(QWidget* parent);
    ~SheetHost() override;

    // Shows the sheet now when none shows, else keeps it waiting; its id.
    int present(Sheet sheet);
    // Takes the sheet away, shown or waiting; the next one due shows.
    void dismiss(int id);
    // A sheet whose content grew or shrank: its panel takes the new size.
    void resizeSheet(int id, QSize size);
    // The sheet's content on show; null when none shows.
    QWidget* current() const;
    std::optional<int> currentID() const;

    static constexpr double kCornerRadius = 14;
    static constexpr int kWindowMargin = 16;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Entry {
        int id;
        Sheet sheet;
    };
    void showNext();
    void layOut();
    bool isInside(const QWidget* widget) const;

    std::optional<Entry> m_shown;
    std::vector<Entry> m_waiting;
    QWidget* m_panel = nullptr;
    int m_nextID = 1;
};

}  // namespace dravik
