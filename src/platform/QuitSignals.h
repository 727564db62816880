#pragma once

// SIGTERM, SIGINT and SIGHUP as quit requests: their handler writes one byte
// to a pipe whose read end the main loop watches, so the quit runs on the
// main thread like any other. No signal is blocked, so started programs
// inherit no mask; exec resets the handlers.
//
// Threads: install() and drain() on the main thread; the handler may run on
// any thread and only writes to the pipe.

namespace dravik::QuitSignals {

// Installs the handlers once and returns the pipe's read end (non-blocking,
// close-on-exec); later calls return the same descriptor. Throws PosixError
// when the pipe or a handler cannot be set up.
int install();

// Reads every byte waiting on `descriptor`; how many signals they stand for.
int drain(int descriptor);

}  // namespace dravik::QuitSignals
