/*
 * Answers each conversion request with the text kNotYet, as the only problem of a returned check
 * or as the GrowError thrown by run and undo, whatever the arguments are.
 */
#include "partitioning/conversion/StandInConversionEngine.h"

#include "exfatgrow/GrowError.h"

namespace dravik {

ConversionCheck StandInConversionEngine::check(const DiskSegment&, const DiskLayout&, NewPartitionFormat,
                                               const std::optional<SizeLimits>&,
                                               const std::shared_ptr<ConversionCancellation>&) {
    ConversionCheck refused;
    refused.problems = {kNotYet};
    return refused;
}

ConversionJob StandInConversionEngine::run(const ConversionJob&, DiskAuthorizer&, const std::string&,
                                           const std::shared_ptr<ConversionCancellation>&, const Save&,
                                           const Progress&) {
    // Thrown before Save or Progress is called, so the caller gets no changed job to store.
    throw GrowError(kNotYet);
}

void StandInConversionEngine::undo(const ConversionJob&, DiskAuthorizer&, const std::string&) {
    throw GrowError(kNotYet);
}

}  // namespace dravik
