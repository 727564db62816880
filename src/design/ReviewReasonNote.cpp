/*
 * Derives a note's colours from the appearance, leaving its measurements at their defaults, and
 * joins its texts for accessibility.
 */
#include "design/ReviewReasonNote.h"

#include "design/TXColor.h"

namespace dravik {

ReviewReasonNoteLook reviewReasonNoteLook(Appearance appearance) {
    const bool dark = appearance == Appearance::dark;
    ReviewReasonNoteLook look;
    // Dark mode uses a faint white veil; light mode uses the raised surface, nearly opaque.
    look.fill = dark ? Rgba::white(0.08) : resolve(TXColor::surfaceRaised, appearance).opacity(0.92);
    look.shadow = Shadow{Rgba::black(dark ? 0.3 : 0.14), 14, 0, 6};
    look.border = resolve(SystemColor::label, appearance).opacity(dark ? 0.12 : 0.08);
    return look;
}

std::string accessibilityLabel(const ReviewReasonNote& note) {
    return note.detail ? note.title + ", " + *note.detail : note.title;
}

}  // namespace dravik
