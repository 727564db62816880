#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace dravik {

// The frame of a scrolling main page: `page` filled with a vertical scroll
// area (a scroll bar only while the column is taller than the page, none
// across) whose content holds the page frame around one column with no
// spacing. Pages add their sections to
// `column`, and a bottom inset to `outer` below the scroll area. Every
// widget is a child of `page`. Main thread.
struct ScrollPage {
    QVBoxLayout* outer = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* content = nullptr;  // the scroll area's widget
    QWidget* body = nullptr;     // the column's widget
    QVBoxLayout* column = nullptr;

    static ScrollPage install(QWidget* page);
};

}  // namespace dravik
