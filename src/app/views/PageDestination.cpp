#include "app/views/PageDestination.h"

#include "app/views/UnbuiltPage.h"
#include "containers/views/ContainerStorageView.h"
#include "diskmap/ExploreStorageArea.h"
#include "diskmap/views/ExploreView.h"
#include "maintain/views/MaintainModeView.h"
#include "model/TessikExploreModel.h"
#include "model/TessikMaintainPageModel.h"
#include "model/TessikModel.h"
#include "model/TessikStoragePages.h"
#include "model/NoContainerDisks.h"
#include "platform/Workspace.h"
#include "screens/views/clean/CleanView.h"
#include "screens/views/clean/CleanupListBar.h"
#include "screens/views/clean/ScanLimitationsSheet.h"
#include "screens/views/clean/ScanProgressView.h"
#include "screens/views/makeroom/MakeRoomView.h"
#include "screens/views/cleanup/CleanupHistoryView.h"
#include "storage/views/HistoryView.h"
#include "storage/views/OverviewView.h"

namespace dravik {

QWidget* makePage(AppSection section, const PageInputs& inputs, QWidget* parent) {
    // Each case builds its page with its starting state; a page whose
    // subsystem has not landed yet stands in with UnbuiltPage.
    switch (section) {
        case AppSection::overview: {
            // The view holds the adapter; the model outlives the page.
            auto containers = inputs.containerDisks ? inputs.containerDisks : std::make_shared<NoContainerDisks>();
            return new OverviewView(std::make_shared<TessikStoragePages>(*inputs.model), std::move(containers), parent);
        }
        case AppSection::clean: return new CleanView(inputs.model, inputs.mainExecutor, inputs.clock, false, parent);
        case AppSection::explore:
            return new ExploreView(std::make_shared<TessikExploreModel>(inputs.model),
                                   cleanupListBar(false, inputs.model, inputs.clock), noStorageAreaDescription,
                                   Workspace::system(), parent);
        case AppSection::speedTest: return new UnbuiltPage(section, parent);
        case AppSection::partitioning: return new UnbuiltPage(section, parent);
        case AppSection::driveHealth: return new UnbuiltPage(section, parent);
        case AppSection::containers:
            if (!inputs.containers) return new UnbuiltPage(section, parent);
            return new ContainerStorageView(inputs.containers, {}, parent);
        case AppSection::compress: return new UnbuiltPage(section, parent);
        case AppSection::makeRoom: return new MakeRoomView(inputs.model, inputs.mainExecutor, inputs.clock, parent);
        case AppSection::maintain: {
            MaintainModeView::Services services;
            services.scanLimitations = [model = inputs.model, executor = inputs.mainExecutor](
                                           SheetHost& host, std::function<void()> closed) {
                ScanLimitationsSheet::present(host, model, executor, AccessAdviceRefresher::liveResolver(),
                                              std::move(closed));
            };
            return new MaintainModeView(std::make_shared<TessikMaintainPageModel>(inputs.model, inputs.clock),
                                        std::move(services), parent);
        }
        case AppSection::history: {
            // The storage views place no screen widget themselves: the list
            // bar, the scan progress and the receipts come from here.
            auto model = inputs.model;
            auto clock = inputs.clock;
            HistoryView::Factories factories;
            factories.story.listBar = [model, clock](QWidget* p) { return cleanupListBar(false, model, clock, p); };
            factories.story.scanProgress = [model](QWidget* p) { return new ScanProgressView(model, p); };
            factories.cleanupHistory = [model, clock](QWidget* trailing, QWidget* p) {
                return new CleanupHistoryView(model, clock, trailing, p);
            };
            return new HistoryView(std::make_shared<TessikStoragePages>(*inputs.model), Workspace::system(),
                                   std::move(factories), parent);
        }
        case AppSection::settings: return new UnbuiltPage(section, parent);
    }
    return new UnbuiltPage(section, parent);
}

}  // namespace dravik
