#pragma once

namespace dravik::test {

// D-Bus tests run on a private session bus, so they need no machine bus
// and see nothing of one. A test body starts with
//
//     if (!test::insideSessionBus()) return test::rerunUnderSessionBus();
//
// which runs the same test again in a child process under dbus-run-session
// and takes the child's result as its own (a failure with its output, or
// its skip). Skips visibly when dbus-run-session is not installed. What the
// test prepares before the rerun in its own XDG_DATA_HOME (a bus service
// file) is seen by the bus daemon.
bool insideSessionBus();
void rerunUnderSessionBus();

}  // namespace dravik::test
