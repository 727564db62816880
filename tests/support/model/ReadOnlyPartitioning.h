#pragma once

// A real partitioning model for the pages that only list disks: it reads
// them through `reader` and is never asked to change one, so its
// conversion engine and its alerts fail the test when used. Header-only.
//
// Threads: as PartitioningModel (main thread; its reads on their own).

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "FakeDiskAuthorizer.h"
#include "RecordingConversionNotifier.h"
#include "partitioning/PartitioningModel.h"

namespace dravik::test {

class UnusedConversionEngine final : public ConversionEngine {
public:
    ConversionSupport support() const override { return ConversionSupport::thisMachine(); }
    ConversionCheck check(const DiskSegment&, const DiskLayout&, NewPartitionFormat, const std::optional<SizeLimits>&,
                          const std::shared_ptr<ConversionCancellation>&) override {
        throw std::logic_error("a disk page checked a conversion");
    }
    ConversionJob run(const ConversionJob&, DiskAuthorizer&, const std::string&,
                      const std::shared_ptr<ConversionCancellation>&, const Save&, const Progress&) override {
        throw std::logic_error("a disk page ran a conversion");
    }
    void undo(const ConversionJob&, DiskAuthorizer&, const std::string&) override {
        throw std::logic_error("a disk page undid a conversion");
    }
};

class UnusedPartitioningAlerts final : public PartitioningAlerts {
public:
    void show(Alert alert, std::function<void(std::size_t)>) override {
        ADD_FAILURE() << "a disk page showed the alert " << alert.message;
    }
};

// `folder` holds the snapshots the model would save (it saves none here).
inline std::shared_ptr<PartitioningModel> readOnlyPartitioning(std::shared_ptr<DiskLayoutReading> reader,
                                                                std::shared_ptr<MainExecutor> executor,
                                                                std::shared_ptr<Clock> clock,
                                                                const std::string& folder) {
    return PartitioningModel::create({
        .reader = std::move(reader),
        .actions = nullptr,
        .store = std::nullopt,
        .authorizer = std::make_shared<FakeDiskAuthorizer>(folder),
        .snapshots = folder,
        .notifier = std::make_shared<RecordingConversionNotifier>(),
        .engine = std::make_shared<UnusedConversionEngine>(),
        .alerts = std::make_shared<UnusedPartitioningAlerts>(),
        .mainExecutor = std::move(executor),
        .clock = std::move(clock),
        .powerSource = [] { return PowerStatus{}; },
        .holdActivity = nullptr,
    });
}

}  // namespace dravik::test
