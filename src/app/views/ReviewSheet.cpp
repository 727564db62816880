#include "app/views/ReviewSheet.h"

#include "screens/views/cleanup/CleanupSheet.h"

namespace dravik {

SheetHost::Sheet makeReviewSheet(const CleanupPlan& plan, const std::shared_ptr<TessikModel>& model) {
    auto* sheet = new CleanupSheet(model, std::make_shared<NoAgentProposals>(), plan);
    return sheet->hostedSheet();
}

}  // namespace dravik
