#pragma once

namespace dravik {

// Installs, once, what assistive technologies read of the Clean page's
// painted widgets: a group header is one button that opens or closes its
// group on a press; the rows of an open group are one accessible child per
// row, by index, each labelled as the row reads.
void installCleanAccessibility();

}  // namespace dravik
