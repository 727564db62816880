#pragma once

// Line-by-line reading of a descriptor (standard input) and whole writes
// to another (standard output), for the window-less server mode. Input is
// read through a bounded buffer: a line longer than the limit is reported
// once and skipped to its end without being kept, so garbage on a pipe
// cannot exhaust memory.
//
// Threads: a reader belongs to one thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dravik {

class LineReader {
public:
    static constexpr std::size_t kDefaultMaxLine = std::size_t{16} << 20;

    struct Line {
        std::string text;      // without its LF, and without a CR just before it
        bool tooLong = false;  // longer than the limit: `text` is empty
    };

    // `fd`: not owned; it stays open after the reader.
    explicit LineReader(int fd = 0, std::size_t maxLine = kDefaultMaxLine);

    // The next line; a last line without LF counts. Nothing at the end of
    // input, and nothing once reading fails (an error is end of input).
    std::optional<Line> next();

private:
    bool fill();

    int m_fd;
    std::size_t m_maxLine;
    std::string m_buffer;
    std::size_t m_start = 0;
    bool m_ended = false;
};

namespace StandardStreams {

// Writes all of `bytes`, going on after partial writes and interruptions.
// False when the reader has gone (EPIPE) or the descriptor fails otherwise.
bool writeAll(int fd, std::string_view bytes);

// The broken-pipe signal ignored for the rest of the process, so a write to
// a closed pipe fails with EPIPE instead of ending the process.
void ignoreBrokenPipe();

}  // namespace StandardStreams
}  // namespace dravik
