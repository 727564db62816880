/*
 * Maps each system symbol name to the Material Icons ligature or theme icon drawn in its place,
 * with an optional second glyph and a size factor. The data is one array built at compile time:
 * plain glyph rows go through a small helper, while rows with an overlay, a theme icon or a scale
 * other than 1 spell out the whole SymbolSource. Lookup walks the array from the top by exact
 * name, and a second accessor hands out the array whole. Nothing changes after compilation, so
 * there is no set-up call, order of use or locking to respect. Drawing is left to the caller.
 */
#include "design/SymbolTable.h"

#include <array>

namespace dravik::SymbolTable {
namespace {

using Kind = SymbolSource::Kind;
using Overlay = SymbolSource::Overlay;

// Fills the six fields by position, in the order SymbolSource declares them. A change of that
// order has to be carried into this line and into the spelled-out rows too, because two string
// fields swapped would still compile. The fixed values mean no overlay, no overlay glyph and
// natural size. It must stay constexpr, since the table's compile-time initialiser calls it.
constexpr SymbolSource glyph(std::string_view symbol, std::string_view name) {
    return {symbol, Kind::glyph, name, Overlay::none, {}, 1};
}

// Element type and length are deduced from the rows, so a row is added without touching a count,
// but each must be a SymbolSource. Order would matter only for a symbol listed twice, as the
// lookup stops at the first. Drawn names do repeat: "sparkle" and "sparkles" both give
// auto_awesome, so the table cannot be read backwards. In a themeIcon row the name belongs to the
// icon theme while the overlay is still a font ligature: externaldrive.badge.xmark lays close over
// drive-removable-media-symbolic. Single chevrons take scale 1.4, the up-and-down pair 1.2.
constexpr std::array table{
    glyph("checkmark", "check"),
    glyph("xmark", "close"),
    glyph("lock", "lock_outline"),
    glyph("lock.fill", "lock"),
    SymbolSource{"lock.square", Kind::glyph, "check_box_outline_blank", Overlay::centre, "lock", 1},
    glyph("checkmark.square.fill", "check_box"),
    glyph("minus.square.fill", "indeterminate_check_box"),
    glyph("square", "check_box_outline_blank"),
    glyph("circle", "radio_button_unchecked"),
    glyph("ellipsis", "more_horiz"),
    glyph("minus", "remove"),
    glyph("plus", "add"),
    glyph("info.circle", "info_outline"),
    glyph("info.circle.fill", "info"),
    glyph("eye", "visibility"),
    glyph("hammer", "construction"),
    glyph("shippingbox", "inventory_2"),
    glyph("trash", "delete_outline"),
    glyph("sparkles", "auto_awesome"),
    glyph("gearshape", "settings"),
    glyph("stethoscope", "medical_services"),
    glyph("speedometer", "speed"),
    glyph("magnifyingglass", "search"),
    glyph("checklist", "checklist"),
    glyph("arrow.clockwise", "refresh"),
    glyph("arrow.triangle.2.circlepath", "autorenew"),
    glyph("arrow.uturn.backward", "undo"),
    glyph("arrow.uturn.backward.circle", "restore"),
    glyph("arrow.right", "arrow_forward"),
    glyph("arrow.left", "arrow_back"),
    SymbolSource{"chevron.right", Kind::glyph, "chevron_right", Overlay::none, {}, 1.4},
    SymbolSource{"chevron.up.chevron.down", Kind::glyph, "unfold_more", Overlay::none, {}, 1.2},
    glyph("pause.circle", "pause_circle_outline"),
    glyph("exclamationmark", "priority_high"),
    glyph("exclamationmark.triangle", "warning_amber"),
    glyph("exclamationmark.shield", "gpp_maybe"),
    glyph("checkmark.shield", "gpp_good"),
    glyph("lock.shield", "security"),
    glyph("checkmark.circle", "check_circle_outline"),
    glyph("checkmark.circle.fill", "check_circle"),
    glyph("exclamationmark.magnifyingglass", "search_off"),
    glyph("doc.text.magnifyingglass", "find_in_page"),
    glyph("doc.on.doc", "file_copy"),
    glyph("app.badge.checkmark", "app_registration"),
    glyph("clock.badge.checkmark", "event_available"),
    SymbolSource{"clock.badge.exclamationmark", Kind::glyph, "history", Overlay::badge, "priority_high", 1},
    glyph("chart.bar.xaxis", "bar_chart"),
    glyph("chart.line.uptrend.xyaxis", "show_chart"),
    glyph("circle.hexagongrid", "donut_large"),
    glyph("rectangle.split.3x1", "view_column"),
    glyph("rectangle.compress.vertical", "compress"),
    glyph("arrow.down.right.and.arrow.up.left", "close_fullscreen"),
    glyph("wand.and.stars", "auto_fix_high"),
    glyph("list.bullet", "format_list_bulleted"),
    glyph("list.bullet.rectangle", "list_alt"),
    glyph("square.grid.2x2", "grid_view"),
    glyph("sidebar.right", "vertical_split"),
    glyph("lock.shield.fill", "security"),
    glyph("doc.fill", "description"),
    glyph("folder", "folder_open"),
    glyph("line.3.horizontal.decrease.circle", "filter_list"),
    glyph("gauge.with.dots.needle.33percent", "speed"),
    glyph("hourglass", "hourglass_empty"),
    glyph("minus.circle.fill", "remove_circle"),
    glyph("arrow.uturn.backward.circle.fill", "replay_circle_filled"),
    // The storage areas, their owners and changes.
    glyph("app.badge", "apps"),
    glyph("chevron.left.forwardslash.chevron.right", "code"),
    glyph("brain", "psychology"),
    glyph("photo.on.rectangle", "photo_library"),
    glyph("clock.arrow.circlepath", "history"),
    glyph("cloud", "cloud_queue"),
    glyph("arrow.up.right", "north_east"),
    glyph("arrow.up.right.square", "open_in_new"),
    glyph("arrow.down.right", "south_east"),
    SymbolSource{"chevron.down", Kind::glyph, "expand_more", Overlay::none, {}, 1.4},
    glyph("circle.hexagongrid.fill", "hive"),
    glyph("shippingbox.fill", "inventory"),
    glyph("triangle.fill", "change_history"),
    glyph("hammer.fill", "handyman"),
    glyph("cloud.fill", "cloud"),
    glyph("arrow.down.circle.fill", "download_for_offline"),
    glyph("photo.fill", "photo"),
    // Make Room, receipts and agent notes.
    glyph("hand.raised", "pan_tool"),
    glyph("sparkle.magnifyingglass", "saved_search"),
    glyph("checkmark.seal", "verified"),
    glyph("return", "keyboard_return"),
    glyph("flag.fill", "flag"),
    glyph("minus.circle", "remove_circle_outline"),
    glyph("sparkle", "auto_awesome"),
    glyph("exclamationmark.circle", "error_outline"),
    // The Agents pane.
    glyph("terminal", "terminal"),
    glyph("bubble.left.and.text.bubble.right", "forum"),
    glyph("chart.bar", "bar_chart"),
    SymbolSource{"internaldrive", Kind::themeIcon, "drive-harddisk-symbolic", Overlay::none, {}, 1},
    SymbolSource{"externaldrive", Kind::themeIcon, "drive-removable-media-symbolic", Overlay::none, {}, 1},
    SymbolSource{"externaldrive.badge.xmark", Kind::themeIcon, "drive-removable-media-symbolic", Overlay::badge,
                 "close", 1},
    SymbolSource{"externaldrive.badge.exclamationmark", Kind::themeIcon, "drive-removable-media-symbolic",
                 Overlay::badge, "priority_high", 1},
    // The Story timeline and the column browser.
    SymbolSource{"chevron.left", Kind::glyph, "chevron_left", Overlay::none, {}, 1.4},
    glyph("equal", "drag_handle"),
    // The Maintain page.
    glyph("calendar", "calendar_today"),
    SymbolSource{"calendar.badge.clock", Kind::glyph, "event", Overlay::badge, "schedule", 1},
    glyph("clock", "schedule"),
    glyph("bell.badge", "notification_important"),
    // The storage map's column browser.
    glyph("chart.pie.fill", "pie_chart"),
    glyph("trash.fill", "delete"),
    glyph("checkmark.square", "check_box"),
    glyph("lock.open", "lock_open"),
    glyph("folder.fill", "folder"),
    glyph("exclamationmark.arrow.circlepath", "sync_problem"),
    // The Storage Story's rows, cards and storage areas.
    glyph("arrow.down.circle", "arrow_circle_down"),
    glyph("app", "web_asset"),
    glyph("gearshape.2", "settings_suggest"),
    glyph("eye.slash", "visibility_off"),
    SymbolSource{"equal.circle", Kind::glyph, "radio_button_unchecked", Overlay::centre, "drag_handle", 1},
    glyph("square.dashed", "crop_free"),
    glyph("ellipsis.circle", "pending"),
    glyph("doc", "insert_drive_file"),
    // The Compress page's kinds, its Stop and its results.
    glyph("macwindow", "desktop_windows"),
    glyph("mug", "local_cafe"),
    glyph("wrench.and.screwdriver", "build"),
    glyph("puzzlepiece.extension", "extension"),
    glyph("stop.fill", "stop"),
    glyph("exclamationmark.circle.fill", "error"),
    glyph("checkmark.seal.fill", "verified"),
    glyph("exclamationmark.triangle.fill", "warning"),
    glyph("square.and.pencil", "edit"),
    glyph("square.grid.3x3", "grid_on"),
    glyph("thermometer.medium", "thermostat"),
    SymbolSource{"externaldrive.badge.questionmark", Kind::themeIcon, "drive-removable-media-symbolic", Overlay::badge,
                 "question_mark", 1},
    // The Speed Test page.
    glyph("arrow.up.circle.fill", "arrow_circle_up"),
    glyph("play.fill", "play_arrow"),
    glyph("cable.connector", "cable"),
    glyph("photo", "photo"),
    // The Containers & VMs page.
    glyph("cylinder", "storage"),
    glyph("desktopcomputer", "desktop_windows"),
    // The Partitioning page, its sheets and the conversion card.
    glyph("pc", "desktop_windows"),
    glyph("eject", "eject"),
    glyph("questionmark.square.dashed", "help_center"),
    glyph("arrow.left.arrow.right", "swap_horiz"),
    glyph("arrow.left.to.line", "first_page"),
    glyph("arrow.right.to.line", "last_page"),
    glyph("arrow.left.and.right", "sync_alt"),
    glyph("rectangle.split.2x1", "vertical_split"),
    glyph("largecircle.fill.circle", "radio_button_checked"),
    glyph("xmark.octagon.fill", "dangerous"),
    // The Settings page.
    SymbolSource{"folder.badge.gearshape", Kind::glyph, "folder_open", Overlay::badge, "settings", 1},
    glyph("tray.full", "inbox"),
    glyph("xmark.circle.fill", "cancel"),
    glyph("terminal.fill", "terminal"),
    glyph("server.rack", "dns"),
    glyph("point.3.connected.trianglepath.dotted", "hub"),
};

}  // namespace

// The span views the static array without copying it, so it and the string views inside stay valid
// for the whole run of the program, and the caller owns nothing. Entries come in table order,
// which is not sorted by name, so a binary search over it would miss entries.
std::span<const SymbolSource> all() { return table; }

// A linear scan with no index or cache: a name near the top is found quickly, and an unknown one
// costs the full walk. The result is a copy of the row whose string views point at literals, so it
// outlives the symbol argument, which is needed only during the call.
std::optional<SymbolSource> find(std::string_view symbol) {
    for (const SymbolSource& entry : table) {
        // The whole name must match, with case and dots counting. "lock" gives lock_outline,
        // "lock.fill" gives lock, and "lock.square" gives check_box_outline_blank with lock laid
        // over its centre. "lock.f" gives nothing, since no prefix or nearest name is tried.
        if (entry.symbol == symbol) return entry;
    }
    // An unknown name is an ordinary result, not an error: nothing is logged or thrown, and the
    // caller must test the optional before reading it.
    return std::nullopt;
}

}  // namespace dravik::SymbolTable
