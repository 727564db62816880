/*
 * Builds a CleanupSheet for the plan and returns its hosted form, putting NoAgentProposals in
 * place of a null agent so the sheet gets a source.
 */
#include "app/views/ReviewSheet.h"

#include "screens/views/cleanup/CleanupSheet.h"

namespace dravik {

SheetHost::Sheet makeReviewSheet(const CleanupPlan& plan, const std::shared_ptr<TessikModel>& model,
                                 std::shared_ptr<CleanupSheetAgentSource> agent) {
    if (!agent) agent = std::make_shared<NoAgentProposals>();
    auto* sheet = new CleanupSheet(model, std::move(agent), plan);
    return sheet->hostedSheet();
}

}  // namespace dravik
