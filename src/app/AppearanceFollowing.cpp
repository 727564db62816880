/*
 * Copies the appearance preference into the design context, once at the start and again after
 * settings changes, until the returned observation ends.
 */
#include "app/AppearanceFollowing.h"

#include "design/views/DesignContext.h"
#include "model/TessikModel.h"

namespace dravik {

Observation followAppearance(const TessikModel& model, DesignContext& context,
                             std::shared_ptr<MainExecutor> executor) {
    // Holds references, so model and context must outlive the observation.
    const auto apply = [&model, &context] {
        const AppearancePreference wanted = model.settings().preferences().appearance;
        // Settings changes that leave the appearance alone stop here.
        if (context.appearancePreference() != wanted) context.setAppearancePreference(wanted);
    };
    apply();
    auto alive = std::make_shared<bool>(true);
    auto changes = std::make_shared<Observation>(
        model.settings().changes().observe([apply, executor, weak = std::weak_ptr<bool>(alive)](std::uint64_t) {
            executor->post([apply, weak] {
                if (!weak.expired()) apply();
            });
        }));
    return Observation([alive = std::move(alive), changes]() mutable {
        // Makes updates already posted do nothing; end() then stops new ones.
        alive.reset();
        changes->end();
    });
}

}  // namespace dravik
