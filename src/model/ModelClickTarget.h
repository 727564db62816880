#pragma once

#include <memory>
#include <utility>

#include "maintain/MaintainClickTarget.h"
#include "model/TessikModel.h"

namespace dravik {

// Where a click on a Maintain notification lands in the model. Holds the
// model weakly: a click after the model is gone does nothing. Main thread.
class ModelClickTarget final : public MaintainClickTarget {
public:
    explicit ModelClickTarget(std::weak_ptr<TessikModel> model) : m_model(std::move(model)) {}
    void reviewFloorCleanup() override {
        if (auto model = m_model.lock()) model->maintain().hooks().reviewFloorCleanup();
    }

private:
    std::weak_ptr<TessikModel> m_model;
};

}  // namespace dravik
