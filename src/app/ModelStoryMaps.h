#pragma once

#include <memory>

#include "app/AppPorts.h"
#include "model/TessikModel.h"

namespace dravik {

// Starts the model's own idle Story maps; the model starts them once.
class ModelStoryMaps final : public StoryMapStarting {
public:
    void startIdleStoryMaps(const std::shared_ptr<TessikModel>& model) override {
        if (model) model->storage().startIdleStoryMaps();
    }
};

}  // namespace dravik
