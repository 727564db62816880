/*
 * Prints one notice, then discards input until it ends.
 */
#include "agent/StandInAgentServer.h"

#include <istream>
#include <ostream>

namespace dravik {

int StandInAgentServer::run(std::istream& input, std::ostream& error) {
    error << kMessage << '\n' << std::flush;
    char buffer[4096];
    // A short last read fails but leaves gcount() above zero: 5000 bytes take reads of 4096, 904
    // and 0.
    while (input.read(buffer, sizeof buffer) || input.gcount() > 0) {
    }
    return 0;
}

}  // namespace dravik
