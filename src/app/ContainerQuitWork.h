#pragma once

#include <memory>

#include "app/AppPorts.h"
#include "containers/ContainerStorageModel.h"
#include "containers/TaskCompletion.h"

namespace dravik {

// The container model's say on a quit: its running cleanup and machine
// removal, waited for up to a limit. Main thread only, like the model.
class ContainerQuitWork final : public FinishingWork {
public:
    explicit ContainerQuitWork(std::shared_ptr<ContainerStorageModel> model) : m_model(std::move(model)) {}

    std::shared_ptr<WorkCompletion> finishingWork(double upToSeconds) override {
        std::shared_ptr<TaskCompletion> task = m_model->cleanupJob().finishingWork(upToSeconds);
        if (!task) return nullptr;
        return std::make_shared<Completion>(std::move(task));
    }

private:
    class Completion final : public WorkCompletion {
    public:
        explicit Completion(std::shared_ptr<TaskCompletion> task) : m_task(std::move(task)) {}
        void whenFinished(std::function<void()> done) override { m_task->whenFinished(std::move(done)); }

    private:
        std::shared_ptr<TaskCompletion> m_task;
    };

    std::shared_ptr<ContainerStorageModel> m_model;
};

}  // namespace dravik
