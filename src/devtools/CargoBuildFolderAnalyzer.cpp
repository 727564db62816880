/*
 * Passes the analysis on to the static Cargo function, so that callers can use it through an
 * interface.
 */
#include "devtools/CargoBuildFolderAnalyzer.h"

namespace dravik {

CargoBuildFolder::Analysis CargoBuildFolderAnalyzer::analyze(const std::string& folder, bool measuring,
                                                             std::stop_token stop) const {
    return CargoBuildFolder::analyze(folder, measuring, std::move(stop));
}

}  // namespace dravik
