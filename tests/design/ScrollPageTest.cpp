// The shared scrolling frame of the main pages: a page whose content fits
// shows no scroll bar at the window's edge; a taller one does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "QtTestSupport.h"
#include "design/views/ScrollPage.h"

namespace dravik {
namespace {

TEST(ScrollPage, TheScrollBarShowsOnlyWhenTheColumnIsTallerThanThePage) {
    test::DesignScope design;
    struct Case {
        int contentHeight;
        bool barShown;
    };
    for (const Case c : {Case{200, false}, Case{2000, true}}) {
        SCOPED_TRACE(c.contentHeight);
        QWidget page;
        const ScrollPage frame = ScrollPage::install(&page);
        auto* section = new QWidget(frame.body);
        section->setFixedHeight(c.contentHeight);
        frame.column->addWidget(section);
        frame.column->addStretch(1);
        page.resize(900, 700);
        page.show();
        QApplication::processEvents();
        EXPECT_EQ(frame.scroll->verticalScrollBar()->isVisible(), c.barShown);
        EXPECT_FALSE(frame.scroll->horizontalScrollBar()->isVisible());
        // Without a bar the column takes the page's whole width.
        if (!c.barShown) {
            EXPECT_EQ(frame.content->width(), frame.scroll->width());
        }
    }
}

}  // namespace
}  // namespace dravik
