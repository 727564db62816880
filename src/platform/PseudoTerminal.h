#pragma once

// One pseudo-terminal pair: the controlling side, which this process reads,
// and the terminal side, which a child writes. Both descriptors are
// close-on-exec and are closed when the pair goes away.
//
// Threads: a pair is used by one thread at a time.

#include <optional>

namespace dravik {

class PseudoTerminal {
public:
    // A new pair; nothing when none can be made (no /dev/ptmx, no free
    // terminal), with whatever was opened closed again.
    static std::optional<PseudoTerminal> open();

    PseudoTerminal(PseudoTerminal&& other) noexcept;
    PseudoTerminal& operator=(PseudoTerminal&& other) noexcept;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal();

    int parent() const { return m_parent; }
    int child() const { return m_child; }  // -1 once closed
    void closeChild();

private:
    PseudoTerminal(int parent, int child) : m_parent(parent), m_child(child) {}
    void closeBoth();

    int m_parent = -1;
    int m_child = -1;
};

}  // namespace dravik
