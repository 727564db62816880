#pragma once

#include "model/TessikModel.h"
#include "storage/DiskRunwayModel.h"

namespace dravik {

// The central model as the storage pages read it. Holds the model by
// reference; main thread only, like the model.
class TessikStoragePages : public DiskRunwayModel {
public:
    explicit TessikStoragePages(TessikModel& model) : m_model(model) {}

    DiskRunway diskRunway() const override { return m_model.diskRunway(); }
    // Sets the requested target first, then the section, so Make Room
    // opens with the goal already in place.
    void makeRoom(std::int64_t goalBytes) override;

private:
    TessikModel& m_model;
};

}  // namespace dravik
