/*
 * Reads lines of limited length from a descriptor and writes whole byte ranges to one. next()
 * looks for an LF in the buffer and calls fill() when there is none; fill() first discards what
 * lies before m_start, so offsets taken earlier no longer fit. End of file and a read error both
 * end the stream for good.
 */
#include "platform/StandardStreams.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

namespace dravik {
namespace {
constexpr std::size_t kChunk = 64 * 1024;
}

LineReader::LineReader(int fd, std::size_t maxLine) : m_fd(fd), m_maxLine(maxLine) {}

bool LineReader::fill() {
    if (m_ended) return false;
    // Drop what was handed out already before growing the buffer.
    if (m_start > 0) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    const std::size_t old = m_buffer.size();
    m_buffer.resize(old + kChunk);
    ssize_t n;
    do {
        n = ::read(m_fd, m_buffer.data() + old, kChunk);
    } while (n < 0 && errno == EINTR);
    m_buffer.resize(old + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n <= 0) m_ended = true;
    return n > 0;
}

std::optional<LineReader::Line> LineReader::next() {
    std::size_t searched = m_start;
    for (;;) {
        const std::size_t lf = m_buffer.find('\n', searched);
        if (lf != std::string::npos) {
            std::size_t end = lf;
            if (end > m_start && m_buffer[end - 1] == '\r') --end;
            const std::size_t begin = m_start;
            m_start = lf + 1;
            if (end - begin > m_maxLine) return Line{{}, true};
            return Line{m_buffer.substr(begin, end - begin)};
        }
        if (m_buffer.size() - m_start > m_maxLine) {
            // Too long: forget it and everything up to its LF.
            m_buffer.clear();
            m_start = 0;
            for (;;) {
                // Input that ends inside an overlong line still reports that line once; the next
                // call finds the buffer empty and returns nothing.
                if (!fill()) return Line{{}, true};
                const std::size_t skipTo = m_buffer.find('\n');
                if (skipTo != std::string::npos) {
                    m_start = skipTo + 1;
                    return Line{{}, true};
                }
                m_buffer.clear();
            }
        }
        searched = m_buffer.size();
        const std::size_t before = m_start;
        if (!fill()) {
            // Nothing follows the last LF, so no extra empty line is made up.
            if (m_start >= m_buffer.size()) return std::nullopt;
            Line line{m_buffer.substr(m_start)};
            if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
            m_buffer.clear();
            m_start = 0;
            return line;
        }
        // With m_start 10 and 25 bytes buffered, 25 becomes 15, the index of the first new byte.
        searched -= before;  // fill() moved the unread part to the front
    }
}

namespace StandardStreams {

// One write may take only part of the bytes, so the loop goes on with the rest. After false, some
// of them may already be out.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A write to a closed pipe then fails with EPIPE and writeAll() returns false, instead of the
// signal ending the process.
void ignoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace StandardStreams
}  // namespace dravik
