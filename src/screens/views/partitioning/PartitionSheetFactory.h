#pragma once

// Builds the sheet the Partitioning page shows for a PartitionSheet; the
// page presents it on the window's SheetHost and dismisses it when its
// slot empties or the page goes.
//
// Threads: main thread only.

#include <QSize>

#include <functional>

#include "screens/partitioning/PartitionSheet.h"

class QWidget;

namespace dravik::views {

class PartitionSheetFactory {
public:
    struct Slot {
        // Empties the page's sheet slot (the page then dismisses the sheet).
        std::function<void()> close;
        // The sheet's content grew or shrank to this size.
        std::function<void(QSize)> resize;
    };
    struct Built {
        QWidget* content = nullptr;  // the host takes it over
        QSize size;
        QWidget* heading = nullptr;  // focused when the sheet shows; the content when null
        std::function<void()> cancel;  // what Escape does; empty: it closes the slot
    };

    virtual ~PartitionSheetFactory() = default;
    virtual Built make(const PartitionSheet& sheet, Slot slot) = 0;
};

}  // namespace dravik::views
