#pragma once

#include <array>
#include <optional>
#include <string>

namespace dravik {

// What the desktop's tray tells about the panel it sits in. Of the tray
// protocols only the X11 system tray publishes anything: the colour its
// host wants symbolic icons drawn in (_NET_SYSTEM_TRAY_COLORS on the tray
// manager's window, xfce4-panel, MATE and others). StatusNotifierItem
// hosts (KDE, GNOME's extension, Wayland panels) tell nothing.
namespace TrayColors {
// The foreground colour of the tray on `display` (red, green, blue in
// 0...1); nothing without an X display, a tray manager, or colours. An
// empty display name means $DISPLAY. Blocks for one round trip to the
// X server.
std::optional<std::array<double, 3>> foreground(const std::string& display = {});
}  // namespace TrayColors

}  // namespace dravik
