#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

#include "design/Appearance.h"
#include "design/MenuBarMarkGeometry.h"

class QPainter;

namespace dravik {

// The two images of the menu-bar item: the plain mark and the attention
// mark with a red dot, shown while the startup disk is under the free-space
// floor. Tray hosts do not tint template images, so the plain mark is drawn
// in the text colour of the panel the tray sits in (panelAppearance), which
// need not be the appearance of Dravik's windows.
namespace DravikMenuBarIcon {
// Created on first use per appearance and kept for the process; main thread.
QIcon image(Appearance appearance);
QIcon attention(Appearance appearance);

// The panel's appearance (trayPanelAppearance) from what the tray host and
// the desktop tell now. The tray's colours are read once and again after
// each change of the design context.
Appearance panelAppearance();

// One rendering at a device-pixel ratio (what the icons hold at 1, 2 and 3).
QImage render(MenuBarImage image, Appearance appearance, qreal devicePixelRatio);

// Draws the mark in a canvas of the images' 18-point height, top-left
// origin, on `painter`.
void drawMark(QPainter& painter, const QColor& ring, const QColor& dot, double dotScale);
}  // namespace DravikMenuBarIcon

}  // namespace dravik
