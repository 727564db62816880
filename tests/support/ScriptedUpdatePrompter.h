#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "settings/UpdatePrompter.h"

namespace dravik::test {

// Keeps each prompt and its answer; the test answers by calling it.
class ScriptedUpdatePrompter final : public UpdatePrompter {
public:
    void present(const Prompt& prompt, std::function<void(std::size_t)> answered) override {
        prompts.push_back(prompt);
        answers.push_back(std::move(answered));
    }
    std::vector<Prompt> prompts;
    std::vector<std::function<void(std::size_t)>> answers;
};

}  // namespace dravik::test
