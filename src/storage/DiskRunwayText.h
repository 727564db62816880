#pragma once

#include <cstdint>
#include <string>

#include "platform/Date.h"
#include "storage/DiskRunway.h"

namespace dravik {

// The words in which a runway speaks, the same on every screen and in the
// agent server's answers. Plain English built by concatenation; only dates
// follow the person's locale, calendar and time zone.
namespace DiskRunwayText {

// x rounded half away from zero: x + 0.49999999999999994 with the sign of x,
// truncated (adding a plain 0.5 would round 0.49999999999999994 up). Every
// rounding of the runway's words and figures goes through it.
double roundHalfAway(double x);

// "less than a day", "1 day", "<n> days", "about <w> weeks" (14 to 59
// days), "about <m> months" (60 days on).
std::string durationLabel(std::int64_t days);
// "0 days", "1 day", "<n> days", "~<w> weeks", "~<m> months".
std::string compactDurationLabel(std::int64_t days);
// The room that freeing space buys: "1 more day of room", ...
std::string extraRoomLabel(std::int64_t days);
// The month alone when more than 59 days away ("March"), else the
// abbreviated month and day ("Mar 4").
std::string dateLabel(Date date, std::int64_t days);

std::string statusTitle(const DiskRunway& runway);
std::string compactStatusTitle(const DiskRunway& runway);

}  // namespace DiskRunwayText
}  // namespace dravik
