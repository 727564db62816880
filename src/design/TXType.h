#pragma once

namespace dravik {

enum class FontWeight { regular, medium, semibold, bold };

// A text style: the interface font at a fixed size in points (device-
// independent pixels), never following a text-size setting.
struct FontSpec {
    double size = 15;
    FontWeight weight = FontWeight::regular;
    // Digits drawn in equal-width cells so counting numbers do not jitter.
    bool monospacedDigits = false;
    // Extra space between letters, in points (negative tightens).
    double tracking = 0;
    // Every character in an equal-width cell (identifiers, digests).
    bool monospacedLetters = false;

    constexpr FontSpec withWeight(FontWeight w) const { return {size, w, monospacedDigits, tracking, monospacedLetters}; }
    constexpr FontSpec withMonospacedDigits() const { return {size, weight, true, tracking, monospacedLetters}; }
    constexpr FontSpec withMonospacedLetters() const { return {size, weight, monospacedDigits, tracking, true}; }
    bool operator==(const FontSpec&) const = default;
};

// The type scale.
namespace TXType {
inline constexpr FontSpec body{15, FontWeight::regular};
inline constexpr FontSpec secondary{14, FontWeight::regular};
inline constexpr FontSpec metadata{13, FontWeight::regular};
inline constexpr FontSpec rowTitle{17, FontWeight::regular};
inline constexpr FontSpec pageSubtitle{16, FontWeight::regular};
inline constexpr FontSpec sectionTitle{20, FontWeight::semibold};
inline constexpr FontSpec sheetTitle{22, FontWeight::semibold};

// Outside the scale: the large page title of a page header, and the
// title-2 text style some components use for numbers.
inline constexpr FontSpec pageTitle{34, FontWeight::semibold, false, -0.6};
inline constexpr FontSpec title2{17, FontWeight::regular};
inline constexpr FontSpec title3{15, FontWeight::regular};
// The smallest text: captions such as identifiers under a name.
inline constexpr FontSpec caption{10, FontWeight::regular};
}  // namespace TXType

}  // namespace dravik
