/*
 * Asks the X server which foreground colour the system tray wants for its icons. It connects,
 * finds the window that owns the tray selection of the screen, reads the colour property from it
 * and scales the channels to 0 to 1. Any missing step gives nullopt, and the connection lasts for
 * one call only.
 */
#include "platform/TrayColors.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace dravik::TrayColors {
namespace {

// xcb hands out replies allocated with malloc, so they need free rather than delete.
struct Freed {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Freed>;

// The 1 asks for an existing atom only. If no client has ever used the name, the result is NONE
// and there is nothing to look up.
xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

std::optional<std::array<double, 3>> foreground(const std::string& display) {
    const char* name = display.empty() ? std::getenv("DISPLAY") : display.c_str();
    if (!name || !*name) return std::nullopt;
    int screen = 0;
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> c(xcb_connect(name, &screen), xcb_disconnect);
    // xcb_connect reports failure through the connection's error state rather than a null pointer,
    // and even a failed connection has to be disconnected.
    if (!c || xcb_connection_has_error(c.get())) return std::nullopt;

    // Each screen has its own tray selection; xcb_connect took the number from the display name,
    // so ":0.1" leads to "_NET_SYSTEM_TRAY_S1".
    const xcb_atom_t selection = atom(c.get(), "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
    const xcb_atom_t colors = atom(c.get(), "_NET_SYSTEM_TRAY_COLORS");
    if (selection == XCB_ATOM_NONE || colors == XCB_ATOM_NONE) return std::nullopt;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c.get(), xcb_get_selection_owner(c.get(), selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) return std::nullopt;
    // The 12 counts 32-bit units, while the length checked below is in bytes: three channels need
    // 12 bytes.
    Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        c.get(), xcb_get_property(c.get(), 0, owner->owner, colors, XCB_ATOM_CARDINAL, 0, 12), nullptr));
    // Twelve 16-bit channels as CARDINALs: foreground, error, warning, success.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 3 * 4)
        return std::nullopt;
    std::uint32_t rgb[3];
    std::memcpy(rgb, xcb_get_property_value(property.get()), sizeof rgb);
    std::array<double, 3> out{};
    // Channels are 16 bits wide in 32-bit values. 0xffff gives 1.0, and anything larger is held
    // there too.
    for (int i = 0; i < 3; ++i) out[i] = static_cast<double>(std::min<std::uint32_t>(rgb[i], 0xffff)) / 0xffff;
    return out;
}

}  // namespace dravik::TrayColors
