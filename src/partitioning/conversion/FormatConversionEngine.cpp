/*
 * Passes conversion calls on to the functions of the FormatConversion namespace, handing them the
 * one m_operations built from the services at construction. A caller's job is never changed in
 * place: run takes it as const and gives the resulting job back, so the caller must carry on with
 * the returned one.
 */
#include "partitioning/conversion/FormatConversionEngine.h"

namespace dravik {

FormatConversionEngine::FormatConversionEngine() : FormatConversionEngine(ConversionServices::system()) {}

FormatConversionEngine::FormatConversionEngine(ConversionServices services) : m_operations(std::move(services)) {}

ConversionSupport FormatConversionEngine::support() const { return m_operations.services().support(); }

ConversionCheck FormatConversionEngine::check(const DiskSegment& segment, const DiskLayout& disk,
                                              NewPartitionFormat format, const std::optional<SizeLimits>& limits,
                                              const std::shared_ptr<ConversionCancellation>& cancellation) {
    // Dereferenced here, so the caller must always pass a token, even when it never means to
    // cancel; run hands on the shared pointer itself.
    return FormatConversion::check(m_operations, segment, disk, format, limits, *cancellation);
}

ConversionJob FormatConversionEngine::run(const ConversionJob& job, DiskAuthorizer& authorizer,
                                          const std::string& snapshots,
                                          const std::shared_ptr<ConversionCancellation>& cancellation,
                                          const Save& save, const Progress& progress) {
    return FormatConversion::run(m_operations, job, authorizer, snapshots, cancellation, save, progress);
}

void FormatConversionEngine::undo(const ConversionJob& job, DiskAuthorizer& authorizer,
                                  const std::string& snapshots) {
    FormatConversion::undo(m_operations, job, authorizer, snapshots);
}

}  // namespace dravik
