/*
 * Gives each error its sentence at construction, so reading it later needs no look-up.
 */
#include "core/TessikError.h"

namespace dravik {

// The message is used for unavailable alone; the other kinds ignore it. The switch has no default,
// so a kind added without a case would leave the description empty.
TessikError::TessikError(Kind kind, std::string message) : m_kind(kind) {
    switch (kind) {
        case Kind::unavailable: m_description = std::move(message); break;
        case Kind::noScan: m_description = "Run a scan before creating a cleanup plan."; break;
        case Kind::emptySelection: m_description = "Add at least one item to cleanup."; break;
        case Kind::staleSelection: m_description = "The scan changed. Review the latest results before continuing."; break;
        case Kind::staleScan:
            m_description = "These scan results are more than a day old. Run a new scan before approving cleanup.";
            break;
        case Kind::unsafePath: m_description = "Dravik can\u2019t clean this location."; break;
        case Kind::protectedItem: m_description = "Protected items cannot enter a cleanup plan."; break;
    }
}

}  // namespace dravik
