/*
 * Checks how the system tray's icon colour is read from an X server. The test starts a private
 * Xvfb, then acts as the tray manager by owning the tray selection and setting the colours
 * property on its window. The reader opens the display by name, so each change must have reached
 * the server before it looks.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Processes.h"
#include "platform/TrayColors.h"

namespace dravik {
namespace {

// An X server of the test's own (Xvfb), on the display it picks.
class OwnDisplay {
public:
    // The server picks a free display and writes its number to the pipe. When a step fails the
    // name stays empty, and the test skips.
    OwnDisplay() {
        const char* path = std::getenv("PATH");
        const auto xvfb = findExecutable("Xvfb", path ? path : "");
        int fds[2];
        if (!xvfb || ::pipe(fds) != 0) return;
        // If fork() fails, m_pid is -1 and the parent path still runs: with the write end closed,
        // the read ends at once and no name is set.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            // pipe() sets no close-on-exec flag, so the write end stays open in Xvfb under this
            // number.
            const std::string fd = std::to_string(fds[1]);
            ::execl(xvfb->c_str(), "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "320x200x24",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The number and a newline, written once the server is up.
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        // Without the newline the pipe closed early, so a partial number is not used.
        if (!number.empty() && c == '\n') m_display = ":" + number;
    }
    // The guard matters: kill() with -1 would signal every process this user may signal. Waiting
    // afterwards reaps the child.
    ~OwnDisplay() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    const std::string& name() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// Passing 0 creates the atom if it doesn't exist yet. The reply is allocated with malloc, so free
// releases it.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

TEST(TrayColors, TheSystemTraysColoursAreReadFromItsManager) {
    const OwnDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb to run an X server";
    EXPECT_FALSE(TrayColors::foreground(display.name())) << "no tray";
    EXPECT_FALSE(TrayColors::foreground(":99999")) << "no such display";

    // The test becomes the tray manager.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> c(xcb_connect(display.name().c_str(), nullptr),
                                                                      xcb_disconnect);
    // xcb_connect() returns an object even on failure, so the error has to be asked for.
    ASSERT_FALSE(xcb_connection_has_error(c.get()));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
    const xcb_window_t tray = xcb_generate_id(c.get());
    xcb_create_window(c.get(), XCB_COPY_FROM_PARENT, tray, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c.get(), tray, atom(c.get(), "_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
    xcb_flush(c.get());
    // Requests on a connection are handled in order, so this reply proves the selection is owned
    // before another connection looks for it.
    free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
    EXPECT_FALSE(TrayColors::foreground(display.name())) << "a tray that tells no colours";

    const auto publish = [&](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        // Four colours of three 16-bit channels each; the first triple is the foreground, the one
        // the test varies.
        const std::uint32_t colours[12] = {r, g, b, 0xffff, 0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0};
        xcb_change_property(c.get(), XCB_PROP_MODE_REPLACE, tray, atom(c.get(), "_NET_SYSTEM_TRAY_COLORS"),
                            XCB_ATOM_CARDINAL, 32, 12, colours);
        free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
    };
    publish(0xffff, 0xffff, 0xffff);
    auto foreground = TrayColors::foreground(display.name());
    ASSERT_TRUE(foreground);
    EXPECT_EQ(*foreground, (std::array<double, 3>{1, 1, 1})) << "white icons: a dark panel";
    // 0x8000 / 0xffff is about 0.500008, hence the tolerance; 0x10000 / 0xffff is just above 1 and
    // must come back as exactly 1.
    publish(0, 0x8000, 0x10000);
    foreground = TrayColors::foreground(display.name());
    ASSERT_TRUE(foreground);
    EXPECT_DOUBLE_EQ((*foreground)[0], 0);
    EXPECT_NEAR((*foreground)[1], 0.5, 0.001);
    EXPECT_DOUBLE_EQ((*foreground)[2], 1) << "out-of-range channels are clamped";
}

}  // namespace
}  // namespace dravik
