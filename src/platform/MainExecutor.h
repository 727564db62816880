#pragma once

#include <functional>

namespace dravik {

// Hands a job to the main thread. Models and page models live on the main
// thread; work on other threads reaches them only through post(). A job is
// never run inline, even when post() is called on the main thread.
class MainExecutor {
public:
    virtual ~MainExecutor() = default;
    virtual void post(std::function<void()> job) = 0;
};

}  // namespace dravik
