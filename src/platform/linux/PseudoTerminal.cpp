/*
 * Opens a pseudo-terminal pair and owns both descriptors until they are closed or moved away. An
 * object is handed out only when both ends are open, so each failure path after the first closes
 * the parent itself. Moving leaves -1 in the source and the close helpers skip negative values, so
 * a descriptor has one owner and is closed once.
 */
#include "platform/PseudoTerminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace dravik {

std::optional<PseudoTerminal> PseudoTerminal::open() {
    const int parent = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (parent < 0) return std::nullopt;
    std::array<char, 128> name{};
    // The child end cannot be opened before unlockpt has run, so these calls come ahead of the
    // open below.
    if (::grantpt(parent) != 0 || ::unlockpt(parent) != 0 || ::ptsname_r(parent, name.data(), name.size()) != 0) {
        ::close(parent);
        return std::nullopt;
    }
    const int child = ::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (child < 0) {
        ::close(parent);
        return std::nullopt;
    }
    return PseudoTerminal(parent, child);
}

PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : m_parent(std::exchange(other.m_parent, -1)), m_child(std::exchange(other.m_child, -1)) {}

PseudoTerminal& PseudoTerminal::operator=(PseudoTerminal&& other) noexcept {
    if (this != &other) {
        closeBoth();
        m_parent = std::exchange(other.m_parent, -1);
        m_child = std::exchange(other.m_child, -1);
    }
    return *this;
}

PseudoTerminal::~PseudoTerminal() { closeBoth(); }

void PseudoTerminal::closeChild() {
    if (m_child >= 0) ::close(m_child);  // a failure leaves nothing to do
    // With -1 stored, the destructor skips a child that was already closed here.
    m_child = -1;
}

void PseudoTerminal::closeBoth() {
    closeChild();
    if (m_parent >= 0) ::close(m_parent);
    m_parent = -1;
}

}  // namespace dravik
