/*
 * Maps a section to a newly built page widget, wiring the shared models, clock and factories from
 * PageInputs into the adapters and service structs that the page takes. The model is wrapped in a
 * new adapter for many of the pages, while the model itself is shared between them. Where a page
 * depends on an optional model that was not given, an UnbuiltPage is returned in its place, so the
 * caller gets a widget for every section.
 */
#include "app/views/PageDestination.h"

#include "app/ExploreStorageAreas.h"
#include "app/views/UnbuiltPage.h"
#include "compression/views/CompressView.h"
#include "compression/CompressionModel.h"
#include "containers/views/ContainerStorageView.h"
#include "design/views/DesignContext.h"
#include "diskmap/views/ExploreView.h"
#include "maintain/views/MaintainModeView.h"
#include "model/CompressModelAdapter.h"
#include "model/ExploreModelAdapter.h"
#include "model/MaintainModelAdapter.h"
#include "model/StoragePagesModelAdapter.h"
#include "model/NoContainerDisks.h"
#include "platform/Bundle.h"
#include "platform/Workspace.h"
#include "screens/health/DriveHealthModelAdapter.h"
#include "screens/views/clean/CleanView.h"
#include "screens/views/clean/CleanupListBar.h"
#include "screens/views/clean/ScanLimitationsSheet.h"
#include "screens/views/clean/ScanProgressView.h"
#include "screens/speedtest/SpeedTestModelAdapter.h"
#include "screens/views/makeroom/MakeRoomView.h"
#include "screens/views/speedtest/SpeedTestView.h"
#include "screens/partitioning/PartitionSheetModelAdapter.h"
#include "screens/partitioning/SelectedVolumeModelAdapter.h"
#include "screens/views/partitioning/PartitionSheetView.h"
#include "screens/views/partitioning/PartitioningView.h"
#include "screens/views/cleanup/CleanupHistoryView.h"
#include "screens/views/health/DriveHealthView.h"
#include "screens/settings/SettingsModelAdapter.h"
#include "screens/views/settings/SettingsView.h"
#include "settings/DravikLinks.h"
#include "storage/views/HistoryView.h"
#include "storage/views/OverviewView.h"

namespace dravik {

// The inputs are only borrowed for the call, so whatever a page needs later is copied or captured
// by value. `inputs.model` must not be null: the overview and history cases dereference it. The
// result is a raw pointer that Qt deletes along with `parent`.
QWidget* makePage(AppSection section, const PageInputs& inputs, QWidget* parent) {
    // Each case builds its page with its starting state; a page whose
    // subsystem has not landed yet stands in with UnbuiltPage.
    switch (section) {
        case AppSection::overview: {
            // The view holds the adapter; the model outlives the page.
            auto containers = inputs.containerDisks ? inputs.containerDisks : std::make_shared<NoContainerDisks>();
            // This adapter takes the model by reference, unlike the adapters below that are handed
            // the shared pointer.
            return new OverviewView(std::make_shared<StoragePagesModelAdapter>(*inputs.model), std::move(containers), parent);
        }
        case AppSection::clean: return new CleanView(inputs.model, inputs.mainExecutor, inputs.clock, false, parent);
        case AppSection::explore:
            // The appearance is passed as a function, so it can be read when it is needed and not
            // fixed at the moment the page is built.
            return new ExploreView(
                std::make_shared<ExploreModelAdapter>(inputs.model), cleanupListBar(false, inputs.model, inputs.clock),
                exploreStorageAreas(StorageAreaContext::current(), [] { return DesignContext::shared().appearance(); }),
                Workspace::system(), parent);
        case AppSection::speedTest: {
            // Without a speed-test model there is nothing to adapt, so this check comes before any
            // use of it.
            if (!inputs.speedTest) return new UnbuiltPage(section, parent);
            std::shared_ptr<const Observable<CompressionPhase>> phase;
            // An aliasing shared pointer: it points at the phase inside the compression model but
            // shares ownership of the whole model, so the phase cannot dangle while the adapter
            // holds it. Without a compression model it stays null and the page is still built.
            if (inputs.compression) phase = {inputs.compression, &inputs.compression->phase()};
            return new SpeedTestView(std::make_shared<SpeedTestModelAdapter>(inputs.model, inputs.speedTest,
                                                                           std::move(phase), inputs.clock),
                                     {}, parent);
        }
        case AppSection::partitioning: {
            if (!inputs.partitioning) return new UnbuiltPage(section, parent);
            // The page, the sheet adapter and the convert controller below are all given the same
            // partitioning model, so they work on one state of the disks. The selected volume
            // comes from the central model instead.
            PartitioningPageController::Dependencies page{inputs.partitioning,
                                                          std::make_shared<SelectedVolumeModelAdapter>(inputs.model),
                                                          inputs.watchMounts, inputs.watchBlockDevices};
            views::PartitioningView::Services services;
            // The alerts and the sheet host may be null here; they are handed on as they are.
            services.alerts = inputs.alerts;
            services.sheetHost = inputs.sheetHost;
            services.sheets = std::make_shared<views::PartitionSheetView>(
                std::make_shared<PartitionSheetModelAdapter>(inputs.partitioning),
                ConvertSheetController::over(inputs.partitioning));
            services.clock = inputs.clock;
            return new views::PartitioningView(std::move(page), std::move(services), parent);
        }
        case AppSection::driveHealth:
            // Drive Health takes its disks from the partitioning model, so it depends on that
            // model just as the Partitioning page does.
            if (!inputs.partitioning) return new UnbuiltPage(section, parent);
            return new DriveHealthView(std::make_shared<DriveHealthModelAdapter>(inputs.model, inputs.partitioning),
                                       {.watchMounts = inputs.watchMounts, .loginLink = inputs.openAtLoginLink}, parent);
        case AppSection::containers:
            if (!inputs.containers) return new UnbuiltPage(section, parent);
            return new ContainerStorageView(inputs.containers, {}, parent);
        case AppSection::compress:
            if (!inputs.compression) return new UnbuiltPage(section, parent);
            // The controller is moved into the view, which becomes its only owner, while the
            // compression model beneath it stays shared and can outlast the page.
            return new CompressView(std::make_unique<CompressPageController>(
                                        inputs.compression, std::make_shared<CompressModelAdapter>(inputs.model, inputs.clock)),
                                    {}, parent);
        case AppSection::makeRoom: return new MakeRoomView(inputs.model, inputs.mainExecutor, inputs.clock, parent);
        case AppSection::maintain: {
            MaintainModeView::Services services;
            // The lambda runs after makePage() has returned, so it captures the model and the
            // executor by value; a captured reference to `inputs` could dangle by then. The
            // resolver is made anew each time the sheet is presented.
            services.scanLimitations = [model = inputs.model, executor = inputs.mainExecutor](
                                           SheetHost& host, std::function<void()> closed) {
                ScanLimitationsSheet::present(host, model, executor, AccessAdviceRefresher::liveResolver(),
                                              std::move(closed));
            };
            return new MaintainModeView(std::make_shared<MaintainModelAdapter>(inputs.model, inputs.clock),
                                        std::move(services), parent);
        }
        case AppSection::history: {
            // The storage views place no screen widget themselves: the list
            // bar, the scan progress and the receipts come from here.
            auto model = inputs.model;
            // The model and clock are copied into locals so that the factories below can capture
            // them and keep both alive for as long as the view holds the factories.
            auto clock = inputs.clock;
            HistoryView::Factories factories;
            factories.story.listBar = [model, clock](QWidget* p) { return cleanupListBar(false, model, clock, p); };
            factories.story.scanProgress = [model](QWidget* p) { return new ScanProgressView(model, p); };
            // `trailing` is a widget supplied by the storage view and passed through to the
            // cleanup history; `p` is the parent of the new view.
            factories.cleanupHistory = [model, clock](QWidget* trailing, QWidget* p) {
                return new CleanupHistoryView(model, clock, trailing, p);
            };
            return new HistoryView(std::make_shared<StoragePagesModelAdapter>(*inputs.model), Workspace::system(),
                                   std::move(factories), parent);
        }
        case AppSection::settings: {
            SettingsServices services;
            // Optional services are passed on unchecked, so an absent checker, server name or
            // factory reaches the settings page as an empty value.
            services.updates = inputs.updates;
            services.updateServer = inputs.updateServer;
            services.openAtLoginRow = inputs.openAtLoginRow;
            services.agentSettings = inputs.agentSettings;
            services.clock = inputs.clock;
            services.bundleShortVersion = Bundle::mainShortVersion();
            services.bundleBuildVersion = Bundle::mainBuildVersion();
            services.releaseNotesURL = DravikLinks::releaseNotes();
            services.supportURL = DravikLinks::support();
            return new SettingsView(std::make_shared<SettingsModelAdapter>(inputs.model), std::move(services), parent);
        }
    }
    // Reached only when the value matches no case. The switch has no default, which lets a
    // compiler warn when a new section is not handled.
    return new UnbuiltPage(section, parent);
}

}  // namespace dravik
