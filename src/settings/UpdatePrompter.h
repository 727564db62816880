#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace dravik {

// Asks the person about an update check's outcome: the shell shows it as a
// window-modal alert. Main thread only.
class UpdatePrompter {
public:
    struct Prompt {
        std::string title;
        std::string message;
        std::vector<std::string> buttons;  // the first is the default
    };

    virtual ~UpdatePrompter() = default;
    // Shows the prompt and returns; `answered` gets the index of the button
    // chosen, on the main thread.
    virtual void present(const Prompt& prompt, std::function<void(std::size_t)> answered) = 0;
};

}  // namespace dravik
