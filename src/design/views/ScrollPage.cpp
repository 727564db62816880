/*
 * Builds the widget tree of a scrolling page in one call and returns plain pointers into it, while
 * Qt's parent chain keeps the ownership.
 */
#include "design/views/ScrollPage.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "design/views/PageColumnLayout.h"

namespace dravik {

ScrollPage ScrollPage::install(QWidget* page) {
    ScrollPage p;
    p.outer = new QVBoxLayout(page);
    p.outer->setContentsMargins(0, 0, 0, 0);
    p.outer->setSpacing(0);
    p.scroll = new QScrollArea(page);
    // The content is resized along with the viewport; otherwise it would keep its own size and not
    // follow the page.
    p.scroll->setWidgetResizable(true);
    p.scroll->setFrameShape(QFrame::NoFrame);
    p.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Shown only when the column is taller than the window, so a page that fits has no bar.
    p.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    p.scroll->viewport()->setAutoFillBackground(false);
    p.content = new QWidget(p.scroll);
    p.content->setAutoFillBackground(false);
    auto* frame = new PageColumnLayout(PageColumnLayout::Margins::frame, p.content);
    p.body = new QWidget(p.content);
    p.column = new QVBoxLayout(p.body);
    p.column->setContentsMargins(0, 0, 0, 0);
    p.column->setSpacing(0);
    frame->addWidget(p.body);
    // The content needs its layout before this call, which also hands it over to the scroll area.
    p.scroll->setWidget(p.content);
    p.outer->addWidget(p.scroll, 1);
    return p;
}

}  // namespace dravik
