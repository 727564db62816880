#pragma once

#include <string>

#include "design/Geometry.h"

namespace dravik {

// The menu-bar mark: an open ring with a dot in its opening. Coordinates
// are points in an unflipped canvas (origin bottom left, y up); both
// images are 18 points high and centred on y = 9, so the mark sits at the
// same place in a top-left canvas too.
struct MenuBarMarkGeometry {
    Point ringCentre{8.692307692307692, 9.0};
    double ringRadius = 6.830769230769231;
    // Counter-clockwise from start to end: open over 68 degrees facing +x.
    double startDegrees = 34;
    double endDegrees = 326;
    double lineWidth = 2.3384615384615386;
    Point dotCentre{15.953846153846154, 9.0};
    double dotRadius = 1.353846153846154;

    static MenuBarMarkGeometry withDotScale(double dotScale);
};

enum class MenuBarImage { normal, attention };

struct MenuBarImageSpec {
    Size canvas;
    double dotScale = 1;
    // Drawn in the menu bar's text colour with a dot of the same colour; the
    // attention image keeps its red dot whatever the appearance.
    bool isTemplate = true;
    std::string description;
};

MenuBarImageSpec menuBarImageSpec(MenuBarImage image);

}  // namespace dravik
