/*
 * Supplies the mark's variants: a scaled dot on an otherwise unchanged ring, and the canvas and
 * description of each image.
 */
#include "design/MenuBarMarkGeometry.h"

namespace dravik {

MenuBarMarkGeometry MenuBarMarkGeometry::withDotScale(double dotScale) {
    MenuBarMarkGeometry g;
    g.dotRadius *= dotScale;
    return g;
}

MenuBarImageSpec menuBarImageSpec(MenuBarImage image) {
    switch (image) {
        case MenuBarImage::normal: return {{18, 18}, 1, true, "Dravik"};
        // At scale 2.1 the dot reaches x = 15.95 + 2.84 = 18.8, within this wider canvas.
        case MenuBarImage::attention: return {{20, 18}, 2.1, false, "Dravik, under your free-space floor"};
    }
    return {};
}

}  // namespace dravik
