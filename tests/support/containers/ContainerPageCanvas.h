#pragma once

// For the container widgets' screenshots: the window canvas behind a page,
// so that a picture looks like the page in its window, and the picture's path.
#include <QPainter>
#include <QWidget>

#include <string>

#include "design/views/AtmosphericCanvas.h"

namespace dravik::test {

class ContainerPageCanvas : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        AtmosphericCanvas::paint(painter, rect());
    }
};

#ifdef DRAVIK_SCREENSHOT_DIR
inline std::string containerShot(const std::string& name) {
    return std::string(DRAVIK_SCREENSHOT_DIR) + "/" + name + ".png";
}
#endif

}  // namespace dravik::test
